#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>

// Writes a SQLite file with the given statements through a connection of its own, so the code
// under test opens it cold, as it would a file left by an earlier run or another program.
inline void WriteSqliteFile(const QString& path, const QStringList& statements)
{
    const QString name = QStringLiteral("fixture-") + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        for (const QString& statement : statements)
            QVERIFY2(q.exec(statement), qPrintable(statement + QLatin1String(": ") + q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Runs one query on the file and returns the first column of every row.
inline QStringList ReadColumn(const QString& path, const QString& select)
{
    const QString name = QStringLiteral("reader-") + path;
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(select)) {
                while (q.next())
                    values << (q.isNull(0) ? QStringLiteral("<null>") : q.value(0).toString());
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return values;
}

inline const QString UsersTable = QStringLiteral(
    "CREATE TABLE Users (Agente VARCHAR(50), Password VARCHAR(50), Nome VARCHAR(50), Flags VARCHAR(200))");
