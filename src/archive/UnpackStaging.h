#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// An unpacking that reaches its target folder whole or not at all, even when the process is
// killed half-way. The packet is extracted into a folder of its own (".scompattamento-<time>" in
// the mailbox, on the target's disk); its files are then moved into the target, replacing files
// of the same name spelt in any letter case, which wait in ".sostituiti" until every move is
// done. A plan written before the first move names each move, so whoever finds the folder later
// can tell how far it got: while a staged file is left, the unpacking was not done and is rolled
// back (what was moved goes, what it replaced comes back); once none is left, the last move -
// the point of no return - was made, and only the folder goes.
class UnpackStaging final
{
public:
    struct Trouble
    {
        QString reason; // empty: none
        bool outOfRoom = false;
        explicit operator bool() const { return !reason.isEmpty(); }
    };

    // What an earlier process left in a parent folder, now finished or rolled back.
    struct Recovered
    {
        QStringList lines;    // what was done, for the log
        QStringList failures; // what could not be done: the folder concerned stays for a later try
    };

    static const QString FolderPrefix;

    // For unpacking the device's packetName into target, with the staging folder in parent.
    UnpackStaging(const QString& parent, const QString& target, const QString& packetName);

    Trouble Create();
    // Where the packet is extracted.
    QString FilesFolder() const;
    // Every extracted file into the target, all or none. On trouble the target is as it was,
    // unless the reason says that the staging folder stays for a later try (LeftForRecovery).
    Trouble MoveIn();
    bool LeftForRecovery() const { return m_leftForRecovery; }
    // The folder with what the moves replaced; empty on success, otherwise why not.
    QString Remove();
    const QString& Folder() const { return m_folder; }

    static bool HasLeftovers(const QString& parent);
    // Every staging folder in parent, finished or rolled back, then removed.
    static Recovered Recover(const QString& parent);

private:
    struct Move
    {
        QString staged;     // the file's name in the files folder
        QString targetName; // its name in the target: the existing spelling when there is one
        bool replaces = false;
    };

    Trouble WritePlan(const std::vector<Move>& plan) const;
    // The moves of plan taken back, the last first; answers what could not be.
    static QStringList RollBack(const QString& folder, const QString& target, const std::vector<Move>& plan,
                                int& removed, int& restored);
    static void RecoverOne(const QString& folder, Recovered& recovered);

    QString m_parent;
    QString m_target;
    QString m_packetName;
    QString m_folder;
    bool m_leftForRecovery = false;
};
