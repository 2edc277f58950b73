#pragma once
// The one connection and the one transaction of the program, with the
// lookups over NOM and the action log writer that every window uses.
#include "platform/firebird/Firebird.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace pelvor {

// The user logged in for this run.
struct LoggedUser {
    QString name;   // USERS.NAME, the log and the change trail
    QString number; // USERS.USER_ID, held as text
    QString login;  // the account name typed at login
    int rights = 0; // 0, 1, 2, 3, 4 or 6; a higher number means fewer rights
};

// Every run of blanks replaced by one blank; nothing trimmed.
QString CollapseBlanks(const QString& text);

class TDataModule1 {
public:
    // How long a write waits for a row another workstation holds.
    static constexpr int kLockTimeoutSeconds = 5;

    TDataModule1();
    ~TDataModule1(); // commits pending work, as closing the connection does
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    // The connection `Database`.
    void connect(const fb::ConnectParams& params);
    void disconnect(); // commits what is pending, then closes
    // Connected, also while a lost connection waits to be made again.
    bool connected() const { return database_.isOpen() || lost_; }
    fb::Attachment& Database() { return database_; }
    // The one transaction `Transaction`, started on first use. When the
    // connection to the server was lost, it is made again here first (the
    // same transaction object, a new attachment and a fresh view); when that
    // fails too, the error says so and the next use tries again.
    fb::Transaction& Transaction();

    void commitRetaining();
    // Hard commit. After a lost connection there is nothing left to commit:
    // the loss was reported with its error, and the next use connects again.
    void commit();
    void rollback();

    // Text of NOM column `column` in row `n`, or "false" when there is no
    // such row or the value is null.
    QString NomText(const QString& column, int n);
    // NomText of rows 0..9 of a column, read in one query.
    QStringList NomTexts(const QString& column);
    // N of the last NOM row whose column equals `text`, or -1.
    int NomFindN(const QString& column, const QString& text);
    // The list of a nomenclature: non-empty values of rows 0..9 in order;
    // an entry's code is its position.
    QStringList NomList(const QString& column);

    // One INF_LOG row for the logged-in user; does not commit.
    void WriteLog(int number, const QString& table, const QString& text);

    LoggedUser user;

private:
    static QString nomColumn(const QString& column);
    // Looks whether this connection is among the lost ones, after an error
    // said that a connection was lost; lets a lost one go.
    void checkConnection();
    void letGoOfLostConnection();
    void reconnect();

    fb::ConnectParams params_;
    fb::Attachment database_;
    std::unique_ptr<fb::Transaction> transaction_;
    bool lost_ = false;
    unsigned long lossesSeen_ = 0;
};

// The instance the windows share, registered by its creation.
TDataModule1& DataModule1();

} // namespace pelvor
