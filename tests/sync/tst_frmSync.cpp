#include "SyncFixture.h"

#include "host/HostContext.h"
#include "hostgui/frmMain.h"
#include "sync/SyncMenus.h"
#include "sync/frmSync.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

class tst_frmSync final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dbDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HostContext> m_context;
    std::unique_ptr<frmSync> m_window;
    QStringList m_messages;
    QStringList m_selected;

    QString root() const { return m_dir->path(); }
    template <typename W> W* child(const QString& name) const
    {
        W* widget = m_window->findChild<W*>(name);
        if (!widget)
            qFatal("no control %s", qPrintable(name));
        return widget;
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(QString::fromLatin1(name)); }
    QCheckBox* box(const char* name) const { return child<QCheckBox>(QString::fromLatin1(name)); }
    QString buttonStates() const
    {
        return QStringLiteral("Connetti %1, Trasferisci %2")
            .arg(button("Connetti")->isEnabled() ? u"on" : u"off",
                 button("Trasferisci")->isEnabled() ? u"on" : u"off");
    }
    // Every status label that shows a word, as "AGENTIEla=Ok".
    QStringList shownStatuses() const
    {
        QStringList shown;
        for (const SyncItemInfo& info : kSyncItems) {
            const QString text = child<QLabel>(StatusLabelName(info.item))->text();
            if (!text.isEmpty())
                shown << StatusLabelName(info.item) + u'=' + text;
        }
        return shown;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dbDir.isValid());
        WriteAgents(m_dbDir.path(), {{QStringLiteral("A01"), QStringLiteral("Mario Rossi")}});
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_context = SyncContext(root(), m_dbDir.path());
        m_window = std::make_unique<frmSync>(*m_context);
        m_window->sync().setRoots([this] { return QStringList{root() + QStringLiteral("/dev")}; });
        m_messages.clear();
        m_selected.clear();
        m_window->setInform([this](QWidget*, const QString& title, const QString& text) {
            m_messages << title + u": " + text;
        });
        m_window->setAgentSelected([this](const QString& code) { m_selected << code; });
        m_window->show();
    }

    void cleanup()
    {
        m_window.reset();
        m_context.reset();
        m_dir.reset();
    }

    void opening()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Velmaris - Sincronizza"));
        QCOMPARE(buttonStates(), QStringLiteral("Connetti on, Trasferisci off"));
        for (const char* name : {"ChkBak", "ChkDb", "ChkImg"})
            QVERIFY(!box(name)->isChecked());
        QVERIFY(shownStatuses().isEmpty());
        QCOMPARE(child<QLabel>(QStringLiteral("CLIRIC"))->text(), QStringLiteral("CLIENTI"));
        QCOMPARE(child<QLabel>(QStringLiteral("IMMAGINI"))->text(), QStringLiteral("IMMAGINI"));
        QCOMPARE(button("Trasferisci")->text(), QStringLiteral("&Trasferisci"));
    }

    void optionRules_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("ticked");
        QTest::newRow("backup alone") << QStringList{QStringLiteral("ChkBak")} << QStringLiteral("ChkBak");
        QTest::newRow("database and images") << QStringList{QStringLiteral("ChkDb"), QStringLiteral("ChkImg")}
                                             << QStringLiteral("ChkDb ChkImg");
        QTest::newRow("backup clears the others")
            << QStringList{QStringLiteral("ChkDb"), QStringLiteral("ChkImg"), QStringLiteral("ChkBak")}
            << QStringLiteral("ChkBak");
        QTest::newRow("database clears backup")
            << QStringList{QStringLiteral("ChkBak"), QStringLiteral("ChkDb")} << QStringLiteral("ChkDb");
        QTest::newRow("images clears backup")
            << QStringList{QStringLiteral("ChkBak"), QStringLiteral("ChkImg")} << QStringLiteral("ChkImg");
    }
    void optionRules()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, ticked);
        for (const QString& name : clicks)
            child<QCheckBox>(name)->click();
        QStringList found;
        for (const char* name : {"ChkBak", "ChkDb", "ChkImg"}) {
            if (box(name)->isChecked())
                found << QString::fromLatin1(name);
        }
        QCOMPARE(found.join(u' '), ticked);
    }

    void refusedConnections_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("message");
        QTest::newRow("no device") << QStringList{QStringLiteral("dev/InBox/")}
                                   << QStringLiteral("Velmaris: Nessun Agente Connesso!");
        QTest::newRow("unknown agent") << QStringList{QStringLiteral("dev/agent.txt=Z99")}
                                       << QStringLiteral("Velmaris: Codice Agente Dispositivo Errato!");
        QTest::newRow("empty marker") << QStringList{QStringLiteral("dev/agent.txt=")}
                                      << QStringLiteral("Velmaris: Codice Agente Dispositivo Errato!");
    }
    void refusedConnections()
    {
        QFETCH(QStringList, tree);
        QFETCH(QString, message);
        WriteTree(root(), tree);
        button("Connetti")->click();
        QCOMPARE(m_messages, QStringList{message});
        QCOMPARE(buttonStates(), QStringLiteral("Connetti on, Trasferisci off"));
        QVERIFY(m_selected.isEmpty());
        QVERIFY(child<QLabel>(QStringLiteral("Agente"))->text().isEmpty());
    }

    void connectThenTransferOnce()
    {
        WriteTree(root(), {QStringLiteral("dev/agent.txt=A01"), QStringLiteral("dev/InBox/"),
                           QStringLiteral("dev/Backup/"), QStringLiteral("dev/OutBox/CLIENTI.TXT=field"),
                           QStringLiteral("users/A01/inbox/DOCUMENTI.TXT=pending"),
                           QStringLiteral("users/A01/outbox/tarno.db=db")});
        button("Connetti")->click();
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(child<QLabel>(QStringLiteral("Agente"))->text(), QStringLiteral("A01 - Mario Rossi"));
        QCOMPARE(m_selected, QStringList{QStringLiteral("A01")});
        QCOMPARE(buttonStates(), QStringLiteral("Connetti off, Trasferisci on"));

        box("ChkDb")->click();
        button("Trasferisci")->click();
        QCOMPARE(shownStatuses(),
                 (QStringList{QStringLiteral("DATABASEEla=Ok"), QStringLiteral("CLIRICEla=Ok"),
                              QStringLiteral("DOCUMENTIEla=Pre"), QStringLiteral("INCASSIEla=Ass")}));
        QCOMPARE(buttonStates(), QStringLiteral("Connetti on, Trasferisci off"));

        // The colour of each word.
        const QList<std::pair<const char*, QColor>> colours{{"DATABASEEla", QColor(0, 255, 0)},
                                                            {"DOCUMENTIEla", QColor(255, 255, 0)},
                                                            {"INCASSIEla", QColor(112, 112, 112)}};
        for (const auto& [name, colour] : colours)
            QCOMPARE(child<QLabel>(QString::fromLatin1(name))->palette().color(QPalette::WindowText), colour);

        // The words stay until the next connection blanks them.
        QFile::remove(root() + QStringLiteral("/dev/agent.txt"));
        button("Connetti")->click();
        QVERIFY(shownStatuses().isEmpty());
    }

    void errorWordIsRed()
    {
        // The agent's mailbox is missing: the device's file cannot be received.
        WriteTree(root(),
                  {QStringLiteral("dev/agent.txt=A01"), QStringLiteral("dev/OutBox/INCASSI.TXT=field")});
        button("Connetti")->click();
        button("Trasferisci")->click();
        auto* label = child<QLabel>(QStringLiteral("INCASSIEla"));
        QCOMPARE(label->text(), QStringLiteral("Err"));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(QFile::exists(root() + QStringLiteral("/dev/OutBox/INCASSI.TXT")));
    }

    void closingWaitsForTheProgram()
    {
        WriteTree(root(), {QStringLiteral("dev/agent.txt=A01"), QStringLiteral("users/A01/inbox/")});
        m_context->state().RunFile = 1;
        std::function<void()> endProgram;
        m_window->sync().setProgramRunner([&](const QString&, const QStringList&,
                                              std::function<void()> done) { endProgram = std::move(done); });
        button("Connetti")->click();
        button("Trasferisci")->click();
        QCOMPARE(buttonStates(), QStringLiteral("Connetti off, Trasferisci off"));
        QVERIFY(!m_window->close());
        endProgram();
        QCOMPARE(buttonStates(), QStringLiteral("Connetti on, Trasferisci off"));
        QVERIFY(m_window->close());
    }

    void menusOpenOneWindow_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("before");
        QTest::newRow("commands") << "mnuSinc"
                                  << "mnuCommands"
                                  << "mnuSepEsci";
        QTest::newRow("tray") << "mnuPopSincronizza"
                              << "mPopupSys"
                              << "mnuPopSepSet";
    }
    void menusOpenOneWindow()
    {
        QFETCH(QString, item);
        QFETCH(QString, menu);
        QFETCH(QString, before);
        frmMain main(*m_context);
        SyncMenus::Install(main, *m_context);
        auto* action = main.findChild<QAction*>(item);
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Sincronizza"));
        const QList<QAction*> actions = main.findChild<QMenu*>(menu)->actions();
        QCOMPARE(actions.at(actions.indexOf(action) + 1)->objectName(), before);
        action->trigger();
        auto* window = main.findChild<frmSync*>();
        QVERIFY(window && window->isVisible());
        QVERIFY(!window->isModal());
        action->trigger();
        QCOMPARE(main.findChildren<frmSync*>().size(), 1);
        window->findChild<QCheckBox*>(QStringLiteral("ChkBak"))->click();
        window->close();
        action->trigger(); // opened anew: back to its opening state
        QVERIFY(!window->findChild<QCheckBox*>(QStringLiteral("ChkBak"))->isChecked());
    }
};

QTEST_MAIN(tst_frmSync)
#include "tst_frmSync.moc"
