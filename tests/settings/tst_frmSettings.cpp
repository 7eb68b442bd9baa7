#include "../agents/SqliteFixture.h"
#include "SettingsTestSupport.h"

#include "agents/DBGrid1.h"
#include "host/HostContext.h"
#include "hostgui/frmMain.h"
#include "settings/clsFileIni.h"
#include "settingsgui/frmSettings.h"
#include "util/RunAtStartup.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

class tst_frmSettings final : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HostContext> m_context;
    std::unique_ptr<frmSettings> m_window;

    QString dir() const { return m_dir->path(); }
    QString ini() const { return dir() + QStringLiteral("/home/Velmaris.ini"); }
    template <typename W> W* child(const char* name) const
    {
        W* widget = m_window->findChild<W*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QLineEdit* box(const char* name) const { return child<QLineEdit>(name); }
    QCheckBox* check(const char* name) const { return child<QCheckBox>(name); }
    void click(const char* name) const { child<QPushButton>(name)->click(); }

    static QByteArray Crlf(const QByteArray& lines) { return QByteArray(lines).replace("\n", "\r\n"); }
    QString Expand(QString text) const { return text.replace(QStringLiteral("<dir>"), dir()); }

    // Focus arriving, the text typed, focus leaving: what the operator does with the mouse.
    static void Type(QLineEdit* edit, const QString& text)
    {
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(edit, &in);
        edit->setText(text);
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(edit, &out);
    }

    // Every control set as the example configuration has it.
    void FillEveryControl() const
    {
        for (const char* name :
             {"chkStartup", "chkSound", "chkFileLog", "chkInBox", "chkLckUser", "chkSendFlags"})
            check(name)->setChecked(true);
        for (const char* name : {"chkMinimized", "chkRunFile", "chkExpSinc"})
            check(name)->setChecked(false);
        box("txtRunFilePath")->setText(QStringLiteral("  "));
        box("txtFtpPort")->setText(QStringLiteral(" 2121 "));
        box("txtFtpMinDataPort")->setText(QStringLiteral("5000"));
        box("txtFtpMaxDataPort")->setText(QStringLiteral("5100"));
        box("txtLanIP")->setText(QStringLiteral("192.168.1.10 "));
        box("txtWanIP")->setText(QString());
        box("txtUsersPath")->setText(dir() + QStringLiteral("/users"));
        box("txtDBPath")->setText(dir() + QStringLiteral("/db"));
        auto* list = child<QListWidget>("lstAdd");
        list->clear();
        list->addItems({QStringLiteral("UFFICIO1"), QStringLiteral("UFFICIO2"), QStringLiteral("UFFICIO3")});
    }

    static QByteArray ExampleGeneral()
    {
        return Crlf(
            "Startup=1\nMinimized=0\nSound=1\nFileLog=1\nRunFile=0\nRunFilePath=\nCheckInBox=1\n"
            "CheckLckUser=1\nSendFlags=1\nExpSinc=0\nFtpPort=2121\nFtpMinDataPort=5000\n"
            "FtpMaxDataPort=5100\nLanIP=192.168.1.10\nWanIP=\nUsersPath=<dir>/users\nDBPath=<dir>/db\n"
            "FtpTls=1\nFtpCertFile=\nFtpKeyFile=\nFtpImplicitTlsPort=\n");
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QDir().mkpath(dir() + QStringLiteral("/home"));
        QDir().mkpath(dir() + QStringLiteral("/users"));
        // A database file of the old desktop engine, which the host cannot open.
        WriteBytes(dir() + QStringLiteral("/jet/Users.mdb"), QByteArray("\0\1\0\0Standard Jet DB\0", 20));
        // An SQLite file of that name that holds something else.
        QDir().mkpath(dir() + QStringLiteral("/notable"));
        WriteSqliteFile(dir() + QStringLiteral("/notable/Users.mdb"),
                        {QStringLiteral("CREATE TABLE Clienti (Codice TEXT)")});
        qputenv("USERPROFILE", QFile::encodeName(dir() + QStringLiteral("/home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir() + QStringLiteral("/config")));
        m_context = std::make_unique<HostContext>(dir() + QStringLiteral("/program"));
        m_context->agents().Open(dir() + QStringLiteral("/db"), true);
        m_context->state().UsersPath = dir() + QStringLiteral("/users");
        m_context->state().DBPath = dir() + QStringLiteral("/db");
        m_window = std::make_unique<frmSettings>(*m_context);
        m_window->Form_Load();
    }

    void cleanup()
    {
        m_window.reset();
        m_context.reset();
        m_dir.reset();
    }

    void layoutAndOpening()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Velmaris - Settings"));
        auto* tabs = child<QTabWidget>("sstSettings");
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Generale"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Messaggi"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("FTP Client"));
        QCOMPARE(tabs->tabText(3), QStringLiteral("Sicurezza"));
        QCOMPARE(check("chkStartup")->text(), QStringLiteral("Avvia con Windows"));
        QCOMPARE(check("chkBoxAge")->text(), QStringLiteral("Crea Box Agenti"));
        QCOMPARE(child<QPushButton>("cmdSaveSettings")->text(), QStringLiteral("&Salva"));
        for (const char* name : {"txtFtpHost", "txtFtpUser", "txtFtpPassword", "txtFtpDir"})
            QVERIFY(!box(name)->isEnabled());
        QVERIFY(!check("chkFtpClient")->isEnabled());

        // Every opening shows the host state again and clears "Crea Box Agenti".
        HostState& state = m_context->state();
        state.Sound = 1;
        state.ExpSinc = 5;
        state.Startup = 2; // registers only when 1, so the box is clear
        state.FtpPort = QStringLiteral("2121");
        state.LanIP = QStringLiteral("10.0.0.1");
        m_context->messageRecipients() = {QStringLiteral("A"), QStringLiteral("B")};
        check("chkBoxAge")->setChecked(true);
        box("txtLanIP")->setText(QStringLiteral("cancelled edit"));
        m_window->Form_Load();
        QVERIFY(check("chkSound")->isChecked());
        QVERIFY(check("chkExpSinc")->isChecked());
        QVERIFY(!check("chkStartup")->isChecked());
        QVERIFY(!check("chkBoxAge")->isChecked());
        QCOMPARE(box("txtFtpPort")->text(), QStringLiteral("2121"));
        QCOMPARE(box("txtLanIP")->text(), QStringLiteral("10.0.0.1"));
        auto* list = child<QListWidget>("lstAdd");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->currentRow(), 1);
    }

    void focusChecks_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        const QString port = QStringLiteral("txtFtpPort");
        QTest::newRow("port too high") << port << "21"
                                       << "70000"
                                       << "21";
        QTest::newRow("port letters") << port << "21"
                                      << "abc"
                                      << "21";
        QTest::newRow("port empty") << port << "2100"
                                    << ""
                                    << "2100";
        QTest::newRow("port zero") << port << "21"
                                   << "0"
                                   << "21";
        QTest::newRow("port negative") << port << "21"
                                       << "-5"
                                       << "21";
        QTest::newRow("port kept") << port << "21"
                                   << "2121"
                                   << "2121";
        QTest::newRow("port highest") << port << "21"
                                      << "65535"
                                      << "65535";
        QTest::newRow("port with blanks, as typed") << port << "21"
                                                    << " 2121"
                                                    << " 2121";
        const QString users = QStringLiteral("txtUsersPath");
        QTest::newRow("users folder created") << users << "<dir>/users"
                                              << "<dir>/new"
                                              << "<dir>/new";
        // Save stores the path trimmed: that is the folder that must exist.
        QTest::newRow("users folder with a blank after it") << users << "<dir>/users"
                                                            << "<dir>/new "
                                                            << "<dir>/new ";
        QTest::newRow("users folder two levels deep") << users << "<dir>/users"
                                                      << "<dir>/a/b"
                                                      << "<dir>/users";
        QTest::newRow("users folder empty") << users << "<dir>/users"
                                            << ""
                                            << "<dir>/users";
        QTest::newRow("users folder is a file") << users << "<dir>/users"
                                                << "<dir>/db/Users.mdb"
                                                << "<dir>/users";
        const QString db = QStringLiteral("txtDBPath");
        QTest::newRow("database folder") << db << "<dir>/users"
                                         << "<dir>/db"
                                         << "<dir>/db";
        QTest::newRow("folder without the database") << db << "<dir>/db"
                                                     << "<dir>/users"
                                                     << "<dir>/db";
        QTest::newRow("missing folder") << db << "<dir>/db"
                                        << "<dir>/none"
                                        << "<dir>/db";
        QTest::newRow("database file of another kind") << db << "<dir>/db"
                                                       << "<dir>/jet"
                                                       << "<dir>/db";
        QTest::newRow("database without the table Users") << db << "<dir>/db"
                                                          << "<dir>/notable"
                                                          << "<dir>/db";
        QTest::newRow("database folder with a blank after it") << db << "<dir>/db"
                                                               << "<dir>/old "
                                                               << "<dir>/old ";
        QTest::newRow("database in another letter case") << db << "<dir>/db"
                                                         << "<dir>/old"
                                                         << "<dir>/old";
    }
    void focusChecks()
    {
        QFETCH(QString, control);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QDir().mkpath(dir() + QStringLiteral("/old"));
        QVERIFY(
            QFile::copy(dir() + QStringLiteral("/db/Users.mdb"), dir() + QStringLiteral("/old/users.mdb")));
        QLineEdit* edit = box(qPrintable(control));
        edit->setText(Expand(before));
        Type(edit, Expand(typed));
        QCOMPARE(edit->text(), Expand(kept));
        if (control == u"txtUsersPath")
            QVERIFY(QFileInfo(Expand(kept).trimmed()).isDir());
        QVERIFY(!QFileInfo::exists(dir() + QStringLiteral("/a")));
    }

    void saveChecksTheBoxBeingEdited()
    {
        m_context->state().FtpPort = QStringLiteral("2100");
        m_window->Form_Load();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QLineEdit* port = box("txtFtpPort");
        port->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(port->hasFocus());
        port->setText(QStringLiteral("70000"));
        click("cmdSaveSettings"); // as its access key does: the focus has not moved
        QVERIFY(ReadBytes(ini()).contains("\r\nFtpPort=2100\r\n"));
        QCOMPARE(m_context->state().FtpPort, QStringLiteral("2100"));
    }

    void enterPressesNoButton()
    {
        // No button of the window is a default one: Enter in a box opens no browser, adds or
        // removes no recipient and neither saves nor cancels.
        int browsed = 0;
        m_window->setBrowse([&](QWidget*, const QString&, bool) {
            ++browsed;
            return QString();
        });
        m_context->messageRecipients() = {QStringLiteral("UFF1"), QStringLiteral("UFF2")};
        m_window->Form_Load();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        auto* tabs = child<QTabWidget>("sstSettings");
        for (const char* name : {"txtFtpPort", "txtUsersPath", "txtAdd"}) {
            QLineEdit* edit = box(name);
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->widget(i)->isAncestorOf(edit))
                    tabs->setCurrentIndex(i);
            }
            edit->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(edit->hasFocus());
            QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClick(edit, Qt::Key_Enter);
        }
        QCOMPARE(browsed, 0);
        QCOMPARE(child<QListWidget>("lstAdd")->count(), 2);
        QVERIFY(m_window->isVisible());
        QVERIFY(!QFile::exists(ini()));
    }

    void saveWritesTheFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("general"); // what [General] must hold after Save
        QTest::addColumn<QByteArray>("rest");    // what follows it
        QTest::newRow("no file yet") << QByteArray() << ExampleGeneral()
                                     << Crlf("[Messages]\nUser0=UFFICIO1\nUser1=UFFICIO2\nUser2=UFFICIO3\n");
        // Keys already there keep their lines, others are added at the end of their section;
        // every older recipient is gone and other sections stay as they were.
        const QByteArray general =
            Crlf("Startup=1\nFtpPort=2121\nMinimized=0\nSound=1\nFileLog=1\nRunFile=0\n"
                 "RunFilePath=\nCheckInBox=1\nCheckLckUser=1\nSendFlags=1\nExpSinc=0\n"
                 "FtpMinDataPort=5000\nFtpMaxDataPort=5100\nLanIP=192.168.1.10\nWanIP=\n"
                 "UsersPath=<dir>/users\nDBPath=<dir>/db\nFtpTls=1\nFtpCertFile=\nFtpKeyFile=\n"
                 "FtpImplicitTlsPort=\n");
        QTest::newRow("earlier file")
            << Crlf("[General]\nStartup=0\nFtpPort=21\n\n[Messages]\nUser0=OLD0\nUser1=OLD1\nUser2="
                    "OLD2\nUser3=STALE\n\n"
                    "[Other]\nKey=kept\n")
            << general
            << Crlf("\n[Messages]\nUser0=UFFICIO1\nUser1=UFFICIO2\nUser2=UFFICIO3\n\n[Other]\nKey=kept\n");
    }
    void saveWritesTheFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, general);
        QFETCH(QByteArray, rest);
        if (!before.isEmpty())
            WriteBytes(ini(), before);
        FillEveryControl();
        click("cmdSaveSettings");
        QCOMPARE(ReadBytes(ini()),
                 QByteArray("[General]\r\n" + general + rest).replace("<dir>", dir().toUtf8()));

        const HostState& state = m_context->state();
        QCOMPARE(state.Startup, 1);
        QCOMPARE(state.Minimized, 0);
        QCOMPARE(state.FtpPort, QStringLiteral("2121"));
        QCOMPARE(state.LanIP, QStringLiteral("192.168.1.10"));
        QCOMPARE(state.RunFilePath, QString());
        QCOMPARE(m_context->messageRecipients(),
                 (QStringList{QStringLiteral("UFFICIO1"), QStringLiteral("UFFICIO2"),
                              QStringLiteral("UFFICIO3")}));
        QVERIFY(!m_window->isVisible());
        // What the loader reads back is what was saved.
        m_context->LoadMessageUsers();
        QCOMPARE(m_context->messageRecipients().size(), 3);
    }

    void savedValuesReadBackAtTheNextStart()
    {
        // A file the old platform wrote, in its single-byte encoding, and a folder name that
        // encoding cannot hold.
        WriteBytes(ini(), "[General]\r\nRunFilePath=C:\\Contabilit\xe0\\import.exe\r\n");
        const QString users = dir() + QStringLiteral("/pawe\u0142/Users");
        QVERIFY(QDir().mkpath(users));
        FillEveryControl();
        // A Linux path (a Windows one stops the start); the backslash is a plain character here.
        box("txtRunFilePath")->setText(QStringLiteral("/opt/Contabilit\u00e0/import\\run.exe"));
        box("txtUsersPath")->setText(users);
        click("cmdSaveSettings");

        HostContext next(dir() + QStringLiteral("/program"));
        next.LoadSettings();
        QCOMPARE(next.state().UsersPath, users);
        QCOMPARE(next.state().RunFilePath, QStringLiteral("/opt/Contabilit\u00e0/import\\run.exe"));
        QCOMPARE(next.state().DBPath, dir() + QStringLiteral("/db"));
    }

    void dataPortRange_data()
    {
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QString>("savedMin");
        QTest::addColumn<QString>("savedMax");
        QTest::newRow("upside down") << "5000"
                                     << "4000"
                                     << "0"
                                     << "0";
        QTest::newRow("in order") << "5000"
                                  << "5100"
                                  << "5000"
                                  << "5100";
        QTest::newRow("one port") << " 5000"
                                  << "5000 "
                                  << "5000"
                                  << "5000";
        QTest::newRow("minimum only") << "5000"
                                      << ""
                                      << "0"
                                      << "0";
    }
    void dataPortRange()
    {
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QString, savedMin);
        QFETCH(QString, savedMax);
        box("txtFtpMinDataPort")->setText(min);
        box("txtFtpMaxDataPort")->setText(max);
        m_window->SaveSettings();
        const QByteArray file = ReadBytes(ini());
        QVERIFY(file.contains(QByteArray("\r\nFtpMinDataPort=" + savedMin.toUtf8() +
                                         "\r\nFtpMaxDataPort=" + savedMax.toUtf8() + "\r\n")));
        QCOMPARE(m_context->state().FtpMinDataPort, savedMin);
        QCOMPARE(m_context->state().FtpMaxDataPort, savedMax);
        if (savedMin == u"0")
            QCOMPARE(box("txtFtpMinDataPort")->text() + box("txtFtpMaxDataPort")->text(),
                     QStringLiteral("00"));
    }

    void cancelChangesNothing()
    {
        const QByteArray before =
            Crlf("; kept as it is\n[General]\nSound = 1\nFtpPort=21\n[Messages]\nUser0=UFF\n");
        WriteBytes(ini(), before);
        m_context->messageRecipients() = {QStringLiteral("UFF")};
        m_window->Form_Load();
        const HostState saved = m_context->state();
        FillEveryControl();
        check("chkBoxAge")->setChecked(true);
        box("txtAdd")->setText(QStringLiteral("NEW"));
        click("cmdAdd");
        click("cmdCancelSettings");
        QCOMPARE(ReadBytes(ini()), before);
        QCOMPARE(m_context->state().Startup, saved.Startup);
        QCOMPARE(m_context->state().FtpPort, saved.FtpPort);
        QCOMPARE(m_context->state().DBPath, saved.DBPath);
        QCOMPARE(m_context->messageRecipients(), QStringList{QStringLiteral("UFF")});
        QVERIFY(QDir(dir() + QStringLiteral("/users")).isEmpty());
    }

    void securityTab()
    {
        WriteBytes(
            ini(),
            Crlf("[General]\nFtpTls=2\nFtpCertFile=/etc/office.crt\nFtpKeyFile=\nFtpImplicitTlsPort=990\n"));
        m_context->state().FtpTlsFingerprint = QStringLiteral("AB:CD");
        m_window->Form_Load();
        QVERIFY(child<QRadioButton>("optFtpTls2")->isChecked());
        QCOMPARE(box("txtFtpCertFile")->text(), QStringLiteral("/etc/office.crt"));
        QCOMPARE(box("txtFtpFingerprint")->text(), QStringLiteral("AB:CD"));
        QVERIFY(box("txtFtpFingerprint")->isReadOnly());
        QStringList titles;
        m_window->setBrowse([&](QWidget*, const QString& title, bool files) {
            titles.append(title + (files ? QStringLiteral(" file") : QStringLiteral(" folder")));
            return title == u"Chiave:" ? QStringLiteral("/etc/office.key") : QString();
        });
        click("btnFtpCertFile"); // cancelled: the box keeps its text
        click("btnFtpKeyFile");
        QCOMPARE(titles, (QStringList{QStringLiteral("Certificato: file"), QStringLiteral("Chiave: file")}));
        QCOMPARE(box("txtFtpCertFile")->text(), QStringLiteral("/etc/office.crt"));
        QCOMPARE(box("txtFtpImplicitTlsPort")->text(), QStringLiteral("990"));
        // Digits only.
        QTest::keyClicks(box("txtFtpImplicitTlsPort"), QStringLiteral("x-"));
        QCOMPARE(box("txtFtpImplicitTlsPort")->text(), QStringLiteral("990"));
        box("txtFtpImplicitTlsPort")->setText(QStringLiteral(" 2990 "));
        child<QRadioButton>("optFtpTls3")->setChecked(true);
        click("cmdSaveSettings");
        const QByteArray saved = ReadBytes(ini());
        QVERIFY2(saved.contains(Crlf("FtpTls=3\nFtpCertFile=/etc/office.crt\nFtpKeyFile=/etc/office.key\n"
                                     "FtpImplicitTlsPort=2990\n")),
                 saved.constData());

        // A value the service would not take shows as its default.
        WriteBytes(ini(), Crlf("[General]\nFtpTls=9\n"));
        m_window->Form_Load();
        QVERIFY(child<QRadioButton>("optFtpTls1")->isChecked());
    }

    void recipientsList()
    {
        auto* list = child<QListWidget>("lstAdd");
        auto* text = box("txtAdd");
        click("cmdAdd"); // nothing typed
        QCOMPARE(list->count(), 0);
        click("cmdRemove"); // nothing to remove
        for (const QString& name :
             {QStringLiteral("UFF1"), QStringLiteral(" uff 2 "), QStringLiteral("UFF1")}) {
            text->setText(name);
            click("cmdAdd");
            QCOMPARE(list->currentItem()->text(), name);
            QVERIFY(text->text().isEmpty());
        }
        QCOMPARE(list->count(), 3);
        list->setCurrentRow(0);
        click("cmdRemove");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral(" uff 2 "));
        QCOMPARE(list->currentRow(), 1); // the last line is selected afterwards
        list->clearSelection();
        click("cmdRemove"); // no line selected: nothing removed
        QCOMPARE(list->count(), 2);
    }

    void agentBoxes_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("not ticked") << false << QStringList();
        QTest::newRow("ticked") << true
                                << QStringList{QStringLiteral("A01"),        QStringLiteral("A01/inbox"),
                                               QStringLiteral("A01/outbox"), QStringLiteral("A01/temp"),
                                               QStringLiteral("B02"),        QStringLiteral("B02/InBox"),
                                               QStringLiteral("B02/outbox"), QStringLiteral("B02/temp"),
                                               QStringLiteral("ftp")};
    }
    void agentBoxes()
    {
        QFETCH(bool, ticked);
        QFETCH(QStringList, folders);
        AgentsDatabase& agents = m_context->agents();
        for (const char* code : {"A01", "ftp", "B02"})
            agents.AddAgent(QString::fromLatin1(code), QStringLiteral("pw"), QString());
        QSqlQuery raw(agents.database());
        for (const char* code : {"", "../outside", "a/b"})
            QVERIFY(raw.exec(
                QStringLiteral("INSERT INTO Users (Agente) VALUES ('%1')").arg(QString::fromLatin1(code))));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO Users (Agente) VALUES (NULL)")));
        QDir().mkpath(dir() + QStringLiteral("/users/B02/InBox")); // an existing spelling is kept
        if (!ticked)
            QDir(dir() + QStringLiteral("/users/B02")).removeRecursively();

        check("chkBoxAge")->setChecked(ticked);
        click("cmdSaveSettings");

        QStringList found;
        const QDir users(dir() + QStringLiteral("/users"));
        for (const QString& agent : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            found << agent;
            for (const QString& sub :
                 QDir(users.filePath(agent)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                found << agent + u'/' + sub;
        }
        folders.sort();
        found.sort();
        QCOMPARE(found, folders);
        QVERIFY(!QFileInfo::exists(dir() + QStringLiteral("/outside")));
        const QString skipped = m_context->logLines().filter(QStringLiteral("Crea Box Agenti")).join(u'\n');
        QCOMPARE(skipped.count(QStringLiteral("saltato")), ticked ? 4 : 0);
    }

    void saveAppliesTheSettings()
    {
        QStringList calls;
        m_window->setRebindAgents([&] { calls << QStringLiteral("rebind ") + m_context->state().DBPath; });
        m_window->setRestartFtp([&] { calls << QStringLiteral("restart ") + m_context->state().FtpPort; });
        const QString entry =
            AutostartEntryPath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        FillEveryControl();
        click("cmdSaveSettings");
        QCOMPARE(calls, (QStringList{QStringLiteral("rebind ") + dir() + QStringLiteral("/db"),
                                     QStringLiteral("restart 2121")}));
        QVERIFY(QFile::exists(entry));
        m_window->Form_Load();
        check("chkStartup")->setChecked(false);
        click("cmdSaveSettings");
        QVERIFY(!QFile::exists(entry));
    }

    void saveKeepsAWorkingDatabase_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason"); // empty: the host switches to it
        QTest::newRow("folder without Users.mdb") << "<dir>/users"
                                                  << "non esiste";
        QTest::newRow("Users.mdb without table Users") << "<dir>/notable"
                                                       << "manca la tabella Users";
        QTest::newRow("not an SQLite file") << "<dir>/jet"
                                            << "SQLite";
        QTest::newRow("a good one") << "<dir>/good" << QString();
    }
    void saveKeepsAWorkingDatabase()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        QDir().mkpath(dir() + QStringLiteral("/good"));
        WriteSqliteFile(
            dir() + QStringLiteral("/good/Users.mdb"),
            {UsersTable, QStringLiteral("INSERT INTO Users VALUES ('B01', NULL, 'Bianchi', NULL)")});
        m_context->agents().AddAgent(QStringLiteral("A01"), QStringLiteral("pw"), QStringLiteral("Rossi"));
        const QString inUse = dir() + QStringLiteral("/db");
        frmMain main(*m_context);
        frmSettings& settings = main.settingsWindow();
        QStringList told;
        settings.setNotify([&](QWidget* owner, const QString& message) {
            QCOMPARE(owner, &settings);
            told << message;
        });
        settings.Form_Load();
        QPushButton* save = settings.findChild<QPushButton*>(QStringLiteral("cmdSaveSettings"));
        save->click(); // binds the grid, as the start-up does
        settings.Form_Load();
        // Typed without leaving the box, or the file changed after the check: Save still guards it.
        settings.findChild<QLineEdit*>(QStringLiteral("txtDBPath"))->setText(Expand(folder));
        save->click();

        clsFileIni saved;
        saved.SetFileINI(ini());
        saved.SetSection(QStringLiteral("General"));
        saved.SetKey(QStringLiteral("DBPath"));
        const QString expected = reason.isEmpty() ? Expand(folder) : inUse;
        QCOMPARE(m_context->state().DBPath, expected);
        QCOMPARE(saved.ReadFromINI(), expected); // what the next start opens
        const QString agent = reason.isEmpty() ? QStringLiteral("B01") : QStringLiteral("A01");
        QVERIFY(m_context->agents().FindAgent(agent));
        QAbstractItemModel* grid = main.agentsGrid()->model();
        QVERIFY(grid);
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->index(0, 0).data().toString(), agent);
        if (reason.isEmpty()) {
            QCOMPARE(told, QStringList());
            return;
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(reason) && told[0].contains(QStringLiteral("Resta in uso")),
                 qPrintable(told[0]));
        QVERIFY(m_context->logLines().last().contains(QStringLiteral("Resta in uso")));
    }

    void browseButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("title");
        QTest::newRow("program") << "btnRunFilePath"
                                 << "<dir>/bin/import"
                                 << "txtRunFilePath"
                                 << "<dir>/bin/import"
                                 << "File:";
        QTest::newRow("program, cancelled") << "btnRunFilePath"
                                            << ""
                                            << "txtRunFilePath"
                                            << ""
                                            << "File:";
        QTest::newRow("users folder made") << "btnUsersPath"
                                           << "<dir>/mailboxes"
                                           << "txtUsersPath"
                                           << "<dir>/mailboxes"
                                           << "Path:";
        QTest::newRow("users folder not makeable") << "btnUsersPath"
                                                   << "<dir>/x/y"
                                                   << "txtUsersPath"
                                                   << "<dir>/users"
                                                   << "Path:";
        QTest::newRow("database folder") << "btnDBPath"
                                         << "<dir>/db"
                                         << "txtDBPath"
                                         << "<dir>/db"
                                         << "Path:";
        QTest::newRow("database file of another kind") << "btnDBPath"
                                                       << "<dir>/jet"
                                                       << "txtDBPath"
                                                       << "<dir>/db"
                                                       << "Path:";
        QTest::newRow("database without the table Users") << "btnDBPath"
                                                          << "<dir>/notable"
                                                          << "txtDBPath"
                                                          << "<dir>/db"
                                                          << "Path:";
        QTest::newRow("folder without the database") << "btnDBPath"
                                                     << "<dir>/users"
                                                     << "txtDBPath"
                                                     << "<dir>/db"
                                                     << "Path:";
    }
    void browseButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, chosen);
        QFETCH(QString, control);
        QFETCH(QString, shown);
        QFETCH(QString, title);
        QString askedTitle;
        bool askedFiles = false;
        m_window->setBrowse([&](QWidget* owner, const QString& t, bool files) {
            askedTitle = t;
            askedFiles = files;
            return owner == m_window.get() ? Expand(chosen) : QString();
        });
        click(qPrintable(button));
        QCOMPARE(askedTitle, title);
        QCOMPARE(askedFiles, button == u"btnRunFilePath");
        QCOMPARE(box(qPrintable(control))->text(), Expand(shown));
        if (button == u"btnUsersPath")
            QVERIFY(QFileInfo(Expand(shown)).isDir());
    }

    void menusOpenIt_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("modal");
        QTest::newRow("menu bar") << "mnuSettings" << true;
        QTest::newRow("tray menu") << "mnuPopSettings" << false;
    }
    void menusOpenIt()
    {
        QFETCH(QString, item);
        QFETCH(bool, modal);
        WriteBytes(ini(), Crlf("[Messages]\nUser0=UFF1\nUser1=UFF2\n"));
        frmMain main(*m_context);
        QAction* action = main.findChild<QAction*>(item);
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Settings"));
        action->trigger();
        frmSettings& settings = main.settingsWindow();
        QVERIFY(settings.isVisible());
        QCOMPARE(settings.isModal(), modal);
        QCOMPARE(settings.findChild<QListWidget*>(QStringLiteral("lstAdd"))->count(), 2);
        action->trigger(); // open already: no second window, the list not filled again
        QCOMPARE(main.findChildren<frmSettings*>().size(), 1);
        settings.findChild<QPushButton*>(QStringLiteral("cmdCancelSettings"))->click();
        QVERIFY(!settings.isVisible());
    }
};

QTEST_MAIN(tst_frmSettings)
#include "tst_frmSettings.moc"
