#pragma once
// The report engine as the card printout uses it: a template file, an output
// file, named text variables, and one request that writes the output and
// opens it with the system's program for RTF documents.
#include "RtfTemplate.h"

#include <QString>

namespace pelvor::rtf {

class Report {
public:
    void setFiles(const QString& templatePath, const QString& outputPath);
    void clearVariables();
    // Throws Error (DuplicateVariable) when the name (in any letter case) is defined.
    void addVariable(const QString& name, const QString& value);
    // Reads the template, deletes an existing output, writes the filled
    // document (whole or not at all) and opens it. Throws Error.
    void generateAndOpen();

private:
    QString templatePath_;
    QString outputPath_;
    Variables variables_;
};

// The reason shown after "Failed to open report results. Error message: "
// for what the system's opener reported.
QString openFailureReason(const QString& systemReason);

} // namespace pelvor::rtf
