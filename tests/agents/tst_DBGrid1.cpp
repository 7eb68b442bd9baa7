#include "SqliteFixture.h"

#include "agents/AgentsDatabase.h"
#include "agents/AgentsNavigationBar.h"
#include "agents/AgentsTableModel.h"
#include "agents/DBGrid1.h"
#include "agents/FlagsButtonDelegate.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

using namespace Qt::StringLiterals;

class tst_DBGrid1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void oneColumnPerFieldWithFlagsButton();
    void passwordEditorStartsEmpty();
    void navigates();
    void addsThroughTheBar_data();
    void addsThroughTheBar();
    void dropsANewRowLeftEmpty();
    void noticeThatFailsIsLogged();
    void deletesAfterConfirming();
    void addsToAnEmptyTable();
    void flagsButtonWaitsForARefusedRow();
    void everyColumnFitsAndGrowsWithTheGrid();

private:
    QToolButton* Button(const char* name) const
    {
        return m_bar->findChild<QToolButton*>(QLatin1String(name));
    }
    QString UsersPath() const { return m_dir->filePath(u"Users"_s); }
    QStringList Codes() const
    {
        return ReadColumn(m_dir->filePath(u"Users.mdb"_s), u"SELECT Agente FROM Users ORDER BY rowid"_s);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AgentsDatabase> m_db;
    std::unique_ptr<AgentsTableModel> m_model;
    std::unique_ptr<QWidget> m_window;
    DBGrid1* m_grid = nullptr;
    AgentsNavigationBar* m_bar = nullptr;
    QStringList m_notices;
    QStringList m_questions;
    QStringList m_log;
    bool m_answer = true;
};

void tst_DBGrid1::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(UsersPath()));
    for (const QString& code : {u"A01"_s, u"B02"_s, u"C03"_s})
        QVERIFY(QDir(UsersPath()).mkpath(code + u"/inbox"_s));
    // A field of the office's own between Nome and the Flags field the host appends.
    WriteSqliteFile(m_dir->filePath(u"Users.mdb"_s),
                    {u"CREATE TABLE Users (Agente TEXT, Password TEXT, Nome TEXT, Zona TEXT)"_s,
                     u"INSERT INTO Users VALUES ('A01', 'pa', 'Rossi', 'Nord')"_s,
                     u"INSERT INTO Users VALUES ('B02', 'pb', 'Bianchi', 'Sud')"_s,
                     u"INSERT INTO Users VALUES ('C03', NULL, 'Verdi', 'Est')"_s});
    m_db = std::make_unique<AgentsDatabase>();
    m_db->Open(m_dir->path(), false);
    m_model = std::make_unique<AgentsTableModel>(
        *m_db, [this] { return UsersPath(); }, [this](const QString& line) { m_log << line; });
    m_window = std::make_unique<QWidget>();
    m_grid = new DBGrid1(m_window.get());
    m_grid->SetAgentsModel(m_model.get());
    m_bar = new AgentsNavigationBar(m_grid, m_window.get());
    m_grid->SetNotify([this](const QString& text) { m_notices << text; });
    m_grid->SetConfirm([this](const QString& text) {
        m_questions << text;
        return m_answer;
    });
    m_grid->setGeometry(0, 0, 700, 300);
    m_bar->setGeometry(0, 300, 700, 30);
    m_window->resize(700, 330);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_notices.clear();
    m_questions.clear();
    m_log.clear();
    m_answer = true;
}

void tst_DBGrid1::cleanup()
{
    m_window.reset();
    m_model.reset();
    m_db.reset();
}

void tst_DBGrid1::everyColumnFitsAndGrowsWithTheGrid()
{
    // A long upload name in "Ultimo invio dati" used to push "Esito" off the grid.
    QVERIFY(m_db->history().RecordReceived(
        u"A01"_s,
        {QDateTime::currentDateTime(), u"ORDINI_AG14_20270102_serale_completo_con_allegati.zip"_s, 1}));
    QVERIFY(m_db->history().RecordOutcome(u"A01"_s, AgentHistory::Outcome::PasswordErrata,
                                          QDateTime::currentDateTime()));
    m_grid->SetAgentsModel(m_model.get());
    const int esito = m_model->columnCount() - 1;
    const auto rightEdge = [this, esito] {
        return m_grid->columnViewportPosition(esito) + m_grid->columnWidth(esito);
    };
    const int esitoText = m_grid->fontMetrics().horizontalAdvance(u"Password errata"_s);
    QVERIFY(rightEdge() <= m_grid->viewport()->width());
    QVERIFY(m_grid->columnWidth(esito) > esitoText);
    const int nome = m_grid->columnWidth(2);

    m_grid->resize(1400, 300);
    QCOMPARE(rightEdge(), m_grid->viewport()->width());
    QVERIFY(m_grid->columnWidth(2) > nome);
    QVERIFY(m_grid->columnWidth(esito) > esitoText);
}

void tst_DBGrid1::oneColumnPerFieldWithFlagsButton()
{
    QCOMPARE(m_grid->objectName(), u"DBGrid1"_s);
    QStringList headers;
    for (int c = 0; c < m_model->columnCount(); ++c)
        headers << m_model->headerData(c, Qt::Horizontal).toString();
    // The agent's history follows the table's own fields.
    QCOMPARE(headers, (QStringList{u"Agente"_s, u"Password"_s, u"Nome"_s, u"Zona"_s, u"Flags"_s,
                                   u"Ultimo collegamento"_s, u"Ultimo invio dati"_s, u"Esito"_s}));
    QCOMPARE(m_model->index(0, 1).data().toString(), AgentsTableModel::MaskedPassword);

    QSignalSpy pressed(m_grid, &DBGrid1::flagsButtonPressed);
    const QRect cell = m_grid->visualRect(m_model->index(2, 4));
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 3, cell.center().y()));
    QVERIFY(pressed.isEmpty());
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, FlagsButtonDelegate::ButtonRect(cell).center());
    QCOMPARE(pressed.size(), 1);
    QCOMPARE(pressed.first(), (QList<QVariant>{2, 4}));
    QCOMPARE(m_grid->currentIndex().row(), 2);
}

void tst_DBGrid1::passwordEditorStartsEmpty()
{
    const QModelIndex password = m_model->index(0, m_model->PasswordColumn());
    m_grid->setCurrentIndex(password);
    m_grid->edit(password);
    auto* editor = m_grid->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->echoMode(), QLineEdit::Password);
    QCOMPARE(editor->text(), QString());
}

void tst_DBGrid1::navigates()
{
    QCOMPARE(m_bar->objectName(), u"Data1"_s);
    auto* position = m_bar->findChild<QLabel*>(u"lblPosition"_s);
    const auto row = [this] { return m_grid->currentIndex().row(); };
    QTest::mouseClick(Button("cmdLast"), Qt::LeftButton);
    QCOMPARE(row(), 2);
    QCOMPARE(position->text(), u"3 / 3"_s);
    QTest::mouseClick(Button("cmdPrevious"), Qt::LeftButton);
    QCOMPARE(row(), 1);
    QTest::mouseClick(Button("cmdFirst"), Qt::LeftButton);
    QCOMPARE(row(), 0);
    QTest::mouseClick(Button("cmdPrevious"), Qt::LeftButton);
    QCOMPARE(row(), 0);
    QTest::mouseClick(Button("cmdNext"), Qt::LeftButton);
    QCOMPARE(row(), 1);
    QCOMPARE(position->text(), u"2 / 3"_s);
}

void tst_DBGrid1::addsThroughTheBar_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("new agent") << "D04" << true << QString();
    QTest::newRow("existing agent in other case") << "b02" << false << u"Esiste già l'agente \"B02\""_s;
    QTest::newRow("climbing out of UsersPath") << "../x" << false << u"non può contenere"_s;
}

void tst_DBGrid1::addsThroughTheBar()
{
    QFETCH(QString, code);
    QFETCH(bool, saved);
    QFETCH(QString, refusal);
    const QStringList before = QDir(UsersPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QTest::mouseClick(Button("cmdAdd"), Qt::LeftButton);
    QCOMPARE(m_model->rowCount(), 4);
    QCOMPARE(m_grid->currentIndex(), m_model->index(3, m_model->CodeColumn()));
    auto* editor = m_grid->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(code);
    // Leaving the row saves it. Refusals and the return to the refused row come from the event
    // loop, in the turn after the move.
    QTest::mouseClick(Button("cmdFirst"), Qt::LeftButton);

    if (saved) {
        QCOMPARE(Codes().last(), code);
        // Its turn has passed: a refusal would have been given by now.
        QCoreApplication::processEvents();
        QCOMPARE(QDir(QDir(UsersPath()).filePath(code)).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 (QStringList{u"inbox"_s, u"outbox"_s, u"temp"_s}));
        QVERIFY(m_notices.isEmpty());
        QVERIFY(m_log.isEmpty());
    } else {
        // One notice and one log line, naming only what is wrong with the typed code.
        QTRY_COMPARE(m_notices.size(), 1);
        QCOMPARE(m_log, m_notices);
        QVERIFY2(m_notices.first().contains(refusal), qPrintable(m_notices.first()));
        QVERIFY2(!m_notices.first().contains(u"vuoto"_s), qPrintable(m_notices.first()));
        QCOMPARE(Codes(), (QStringList{u"A01"_s, u"B02"_s, u"C03"_s}));
        QCOMPARE(QDir(UsersPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QVERIFY(!QFileInfo::exists(m_dir->filePath(u"x"_s)));
        // The grid returns to the refused row; Escape drops it.
        QTRY_COMPARE(m_grid->currentIndex().row(), 3);
        QTest::keyClick(m_grid, Qt::Key_Escape);
        QCOMPARE(m_model->rowCount(), 3);
        QVERIFY(!m_model->isDirty());
    }
}

void tst_DBGrid1::dropsANewRowLeftEmpty()
{
    QTest::mouseClick(Button("cmdAdd"), Qt::LeftButton);
    // Adding again while the new row is still empty stays on that row.
    QTest::mouseClick(Button("cmdAdd"), Qt::LeftButton);
    QCOMPARE(m_model->rowCount(), 4);
    QTest::mouseClick(Button("cmdFirst"), Qt::LeftButton);
    QTRY_COMPARE(m_model->rowCount(), 3);
    QCOMPARE(m_notices, QStringList());
    QVERIFY(!m_model->isDirty());
    QCOMPARE(m_grid->currentIndex().row(), 0);
    QCOMPARE(Codes(), (QStringList{u"A01"_s, u"B02"_s, u"C03"_s}));
}

void tst_DBGrid1::noticeThatFailsIsLogged()
{
    m_grid->SetNotify([](const QString&) { throw std::runtime_error("nessuno schermo"); });
    QTest::mouseClick(Button("cmdAdd"), Qt::LeftButton);
    auto* editor = m_grid->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(u"b02"_s);
    QTest::mouseClick(Button("cmdFirst"), Qt::LeftButton);
    QTRY_COMPARE(m_log.size(), 2);
    QVERIFY2(m_log.first().contains(u"Esiste già"_s), qPrintable(m_log.first()));
    QCOMPARE(m_log.last(), u"Avviso non mostrato: nessuno schermo"_s);
}

void tst_DBGrid1::deletesAfterConfirming()
{
    m_grid->setCurrentIndex(m_model->index(1, 0));
    m_answer = false;
    QTest::mouseClick(Button("cmdDelete"), Qt::LeftButton);
    QCOMPARE(m_questions.size(), 1);
    QVERIFY(m_questions.first().contains(u"B02"_s));
    QCOMPARE(Codes().size(), 3);
    QVERIFY(QFileInfo::exists(QDir(UsersPath()).filePath(u"B02"_s)));

    m_answer = true;
    QTest::keyClick(m_grid, Qt::Key_Delete);
    QCOMPARE(Codes(), (QStringList{u"A01"_s, u"C03"_s}));
    QVERIFY(!QFileInfo::exists(QDir(UsersPath()).filePath(u"B02"_s)));
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_grid->currentIndex().row(), 1);
}

void tst_DBGrid1::addsToAnEmptyTable()
{
    QTemporaryDir dir;
    AgentsDatabase db;
    db.Open(dir.path(), true);
    AgentsTableModel model(
        db, [this] { return UsersPath(); }, nullptr);
    m_grid->SetAgentsModel(&model);
    QVERIFY(m_grid->AddNew());
    auto* editor = m_grid->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(u"N01"_s);
    QVERIFY(m_grid->AddNew());
    QCOMPARE(db.AgentCodes(), QStringList{u"N01"_s});
    QVERIFY(QFileInfo(QDir(UsersPath()).filePath(u"N01/temp"_s)).isDir());
    m_grid->SetAgentsModel(m_model.get());
}

void tst_DBGrid1::flagsButtonWaitsForARefusedRow()
{
    // A01's code is typed over with one another agent holds: leaving the row is refused.
    m_grid->setCurrentIndex(m_model->index(0, m_model->CodeColumn()));
    QTest::keyClick(m_grid, Qt::Key_F2);
    auto* editor = m_grid->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, u"b02"_s);
    QTest::keyClick(editor, Qt::Key_Return);

    // The flags of C03 are not opened then: Salva could not store them past the refused row.
    QSignalSpy pressed(m_grid, &DBGrid1::flagsButtonPressed);
    const auto clickFlags = [this](int row) {
        const QRect cell = m_grid->visualRect(m_model->index(row, m_model->FlagsColumn()));
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {},
                          FlagsButtonDelegate::ButtonRect(cell).center());
        // What the click leads to comes in the next turn of the event loop.
        QCoreApplication::processEvents();
    };
    clickFlags(2);
    QTRY_COMPARE(m_notices, QStringList{u"Esiste già l'agente \"B02\""_s});
    QVERIFY(pressed.isEmpty());
    QTRY_COMPARE(m_grid->currentIndex().row(), 0);

    // Once the row is settled the button opens the editor of the row pressed.
    QTest::keyClick(m_grid, Qt::Key_Escape);
    clickFlags(2);
    QTRY_COMPARE(pressed.size(), 1);
    QCOMPARE(pressed.first().first().toInt(), 2);
    // Flags of the row being typed into open at once: the editor saves that row itself.
    m_grid->setCurrentIndex(m_model->index(1, m_model->fieldIndex(u"Nome"_s)));
    QVERIFY(m_model->setData(m_grid->currentIndex(), u"Bianco"_s));
    clickFlags(1);
    QTRY_COMPARE(pressed.size(), 2);
    QCOMPARE(m_notices.size(), 1);
}

QTEST_MAIN(tst_DBGrid1)
#include "tst_DBGrid1.moc"
