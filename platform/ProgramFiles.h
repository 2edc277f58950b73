#pragma once
// Where the program finds the files it brings along, relative to its own
// folder, so that it runs from the build tree and from wherever it is
// installed:
//   bin/            the programs; in the build tree also the libraries and the manual
//   lib/pelvor/     the libraries loaded at run time (the login library, the
//                   population register's plugin)
//   share/pelvor/   the card template, the manual, the translations
#include <QString>
#include <QStringList>

namespace pelvor {

// The running program's folder.
QString programDir();

// Where a library loaded at run time is found; both are loaded with QLibrary
// from the file this names. A name holding a '/' is a path and is used as it
// is. A bare file name is the file of that name beside the program or in
// ../lib/pelvor, the first there is; otherwise the name itself, for the
// system's library search.
QString pluginFile(const QString& nameOrPath);
QString pluginFileFrom(const QString& programDir, const QString& nameOrPath);

// The folders of the program's own files, the first looked at first: beside
// the program, then ../share/pelvor.
QStringList programDataFolders();
QStringList programDataFoldersFrom(const QString& programDir);

// The path of the first file of that name in programDataFolders(), or empty.
QString programDataFile(const QString& name);

} // namespace pelvor
