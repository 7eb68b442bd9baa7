// The "Connessioni" window, its menu items and the status bar, offscreen, over the real FTP
// service with a python ftplib device.
#include "ServiceFixture.h"

#include "connections/ConnectionsModel.h"
#include "connections/ConnectionsWindow.h"
#include "connections/frmConnessioni.h"
#include "hostgui/frmMain.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>

class tst_frmConnessioni final : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_config;
    ServiceFixture m_host;
    std::unique_ptr<frmMain> m_main;

    frmConnessioni* OpenFrom(QMenu* menu, const char* item)
    {
        QAction* action = m_main->MenuItem(QString::fromLatin1(item));
        if (!action || !menu->actions().contains(action))
            return nullptr;
        action->trigger();
        return m_main->findChild<frmConnessioni*>();
    }

    // Whether the window shows count devices, all in the middle of their uploads (ending one
    // earlier would fail the device's own script).
    static bool AllReceiving(const ConnectionsModel& model, int count)
    {
        if (model.rowCount() != count)
            return false;
        for (int row = 0; row < count; ++row)
            if (model.index(row, ConnectionsModel::Activity).data() != QStringLiteral("Ricezione dati.zip"))
                return false;
        return true;
    }

    QString Label(const char* name) const
    {
        auto* label = m_main->statusBar()->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QApplication::setOrganizationName(QStringLiteral("Velmaris"));
        QApplication::setApplicationName(QStringLiteral("Velmaris"));
    }

    void init()
    {
        m_host.Create();
        m_main = std::make_unique<frmMain>(*m_host.context);
        ConnectionsWindow::Install(*m_main, *m_host.context, *m_host.service);
    }

    void cleanup()
    {
        m_main.reset();
        m_host.Stop();
    }

    void menuItemsOpenOneModelessWindow()
    {
        const QList<QAction*> tray = m_main->mPopupSys()->actions();
        const qsizetype separator = tray.indexOf(m_main->MenuItem(QStringLiteral("mnuPopSepEsci")));
        QCOMPARE(tray.value(separator - 1)->objectName(), QStringLiteral("mnuPopConnessioni"));
        QCOMPARE(tray.value(separator - 1)->text(), QStringLiteral("Connessioni"));
        QCOMPARE(m_main->MenuItem(QStringLiteral("mnuConnessioni"))->text(), QStringLiteral("Connessioni"));

        frmConnessioni* window = OpenFrom(m_main->mnuOptions(), "mnuConnessioni");
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Velmaris - Connessioni"));
        QCOMPARE(window->windowModality(), Qt::NonModal);
        QVERIFY(window->model().IsRefreshing());
        QCOMPARE(OpenFrom(m_main->mPopupSys(), "mnuPopConnessioni"), window);
        QCOMPARE(m_main->findChildren<frmConnessioni*>().size(), 1);

        // Placement kept from one showing to the next, and for the next run.
        window->setGeometry(130, 140, 640, 280);
        window->hide();
        QVERIFY(!window->model().IsRefreshing());
        delete window;
        frmConnessioni* again = OpenFrom(m_main->mPopupSys(), "mnuPopConnessioni");
        QVERIFY(again && again != window);
        QCOMPARE(again->size(), QSize(640, 280));
        QSettings store(QStringLiteral("Velmaris"), QStringLiteral("Velmaris"));
        QCOMPARE(store.value(QStringLiteral("Connessioni/WindowLeft")).toString(),
                 QString::number(again->x()));
    }

    void rowsFollowTheDevicesAndDisconnettiEndsOne()
    {
        frmConnessioni* window = OpenFrom(m_main->mnuOptions(), "mnuConnessioni");
        QAbstractItemModelTester tester(&window->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto* button = window->findChild<QPushButton*>(QStringLiteral("cmdDisconnetti"));
        QVERIFY(button && !button->isEnabled());
        QCOMPARE(Label("lblConnessi"), QStringLiteral("0 dispositivi connessi"));

        const auto device = m_host.Device(QStringLiteral("cut_upload"));
        ConnectionsModel& model = window->model();
        QTRY_VERIFY_WITH_TIMEOUT(model.rowCount() == 1 && model.index(0, ConnectionsModel::Activity).data() ==
                                                              QStringLiteral("Ricezione dati.zip"),
                                 20'000);
        QCOMPARE(model.index(0, ConnectionsModel::Agent).data().toString(), QStringLiteral("A01"));
        QCOMPARE(model.index(0, ConnectionsModel::Address).data().toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(model.index(0, ConnectionsModel::Encrypted).data().toString(), QStringLiteral("No"));
        QCOMPARE(model.index(0, ConnectionsModel::Progress).data(ConnectionsModel::ProgressRole),
                 QVariant(-1));
        QVERIFY(!model.index(0, ConnectionsModel::Agent).data(ConnectionsModel::ProgressRole).isValid());
        QTRY_VERIFY(model.index(0, ConnectionsModel::Rate).data().toString().endsWith(u"/s"));
        QCOMPARE(Label("lblConnessi"), QStringLiteral("1 dispositivo connesso"));
        QCOMPARE(m_main->trayIcon().toolTip(),
                 Label("lblServizio") + QStringLiteral(" - 1 dispositivo connesso - ") + Label("lblInviati"));
        QCOMPARE(Label("lblServizio"),
                 QStringLiteral("FTP avviato su porta ") + QString::number(m_host.port));
        QCOMPARE(Label("lblInviati"), QStringLiteral("Dati inviati oggi: 0 agenti su 2"));

        window->SetConfirm([](const QString&) { return true; });
        window->grid().selectRow(0);
        QVERIFY(button->isEnabled());
        button->click();
        WAIT_DONE(device);
        QTRY_COMPARE(model.rowCount(), 0);
        QVERIFY(!button->isEnabled());
        QVERIFY(m_host.Logged(QStringLiteral(": Disconnesso A01 dall'operatore")));
        QTRY_COMPARE(Label("lblConnessi"), QStringLiteral("0 dispositivi connessi"));

        m_host.service->mnuStopFTP_Click();
        QTRY_COMPARE(Label("lblServizio"), QStringLiteral("FTP fermato"));
    }

    // The choice stays on its connection as rows come and go; once it ends nothing is chosen, so
    // a second click of a double click ends nothing.
    void choiceFollowsItsConnectionAndADoubleClickEndsOne()
    {
        frmConnessioni* window = OpenFrom(m_main->mnuOptions(), "mnuConnessioni");
        QStringList asked;
        window->SetConfirm([&asked](const QString& question) {
            asked << question;
            return true;
        });
        auto* button = window->findChild<QPushButton*>(QStringLiteral("cmdDisconnetti"));
        ConnectionsModel& model = window->model();
        const auto first = m_host.Device(QStringLiteral("cut_upload"), QStringLiteral("A01"));
        QTRY_VERIFY_WITH_TIMEOUT(AllReceiving(model, 1), 20'000);
        const auto second = m_host.Device(QStringLiteral("cut_upload"), QStringLiteral("B02"));
        QTRY_VERIFY_WITH_TIMEOUT(AllReceiving(model, 2), 20'000);
        QCOMPARE(model.index(1, ConnectionsModel::Agent).data().toString(), QStringLiteral("B02"));
        const quint64 b02 = model.At(1).id;

        // B02 chosen; A01, above it, goes: the choice moves up with B02's row.
        window->grid().selectRow(1);
        QVERIFY(m_host.service->connections().DisconnectByOperator(model.At(0).id));
        WAIT_DONE(first);
        QTRY_COMPARE(model.rowCount(), 1);
        QCOMPARE(window->Chosen(), QSet<quint64>{b02});
        QCOMPARE(window->grid().selectionModel()->selectedRows().size(), 1);
        QCOMPARE(window->grid().selectionModel()->selectedRows().first().data().toString(),
                 QStringLiteral("B02"));
        QVERIFY(button->isEnabled());

        // A third device arrives below the chosen row.
        const auto third = m_host.Device(QStringLiteral("cut_upload"), QStringLiteral("A01"));
        QTRY_VERIFY_WITH_TIMEOUT(AllReceiving(model, 2), 20'000);
        QCOMPARE(window->Chosen(), QSet<quint64>{b02});

        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(
                     QStringLiteral("Disconnettere B02 (127.0.0.1)? Sta ricevendo dati.zip, ")),
                 qPrintable(asked.first()));
        QVERIFY(asked.first().endsWith(u'.'));
        QVERIFY(!button->isEnabled());
        WAIT_DONE(second);
        QTRY_COMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, ConnectionsModel::Agent).data().toString(), QStringLiteral("A01"));
        QVERIFY(window->Chosen().isEmpty());
        QVERIFY(!window->grid().selectionModel()->hasSelection());
        QVERIFY(!button->isEnabled());
        QVERIFY(third->state() == QProcess::Running);
        QVERIFY(m_host.service->connections().DisconnectByOperator(model.At(0).id));
        WAIT_DONE(third);
    }

    // Several chosen rows are ended together after one question; a "No" ends none.
    void severalChosenEndAfterOneQuestion()
    {
        frmConnessioni* window = OpenFrom(m_main->mnuOptions(), "mnuConnessioni");
        bool answer = false;
        QStringList asked;
        window->SetConfirm([&](const QString& question) {
            asked << question;
            return answer;
        });
        ConnectionsModel& model = window->model();
        const auto first = m_host.Device(QStringLiteral("cut_upload"), QStringLiteral("A01"));
        const auto second = m_host.Device(QStringLiteral("cut_upload"), QStringLiteral("B02"));
        QTRY_VERIFY_WITH_TIMEOUT(AllReceiving(model, 2), 20'000);
        window->grid().selectAll();
        QCOMPARE(window->Chosen().size(), 2);

        window->cmdDisconnetti_Click();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(QStringLiteral("Disconnettere 2 connessioni?\n")),
                 qPrintable(asked.first()));
        QCOMPARE(asked.first().count(QStringLiteral(" (127.0.0.1): ")), 2);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(window->Chosen().size(), 2);

        answer = true;
        window->cmdDisconnetti_Click();
        QCOMPARE(asked.size(), 2);
        WAIT_DONE(first);
        WAIT_DONE(second);
        QTRY_COMPARE(model.rowCount(), 0);
        QVERIFY(window->Chosen().isEmpty());
    }

    void progressTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("perMille");
        QTest::newRow("download") << qint64(1536 * 1024) << qint64(4 * 1024 * 1024)
                                  << QStringLiteral("1,5 MB di 4,0 MB") << 375;
        // Still running: never drawn full.
        QTest::newRow("download all handed over")
            << qint64(4096) << qint64(4096) << QStringLiteral("4,0 kB di 4,0 kB") << 999;
        QTest::newRow("upload") << qint64(812) << qint64(-1) << QStringLiteral("812 byte") << -1;
    }
    void progressTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QFETCH(int, perMille);
        ConnectionsMonitor::Connection connection;
        connection.bytes = bytes;
        connection.size = size;
        QCOMPARE(ConnectionsModel::ProgressText(connection), text);
        QCOMPARE(ConnectionsModel::ProgressPerMille(connection), perMille);
    }
};

QTEST_MAIN(tst_frmConnessioni)
#include "tst_frmConnessioni.moc"
