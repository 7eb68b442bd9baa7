#include "../agents/SqliteFixture.h"

#include "agents/AgentsDatabase.h"
#include "agents/AgentsTableModel.h"
#include "agents/DBGrid1.h"
#include "agents/FlagsButtonDelegate.h"
#include "flags/FlagTable.h"
#include "flags/FlagsEditorLauncher.h"
#include "flags/frmFlags.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class tst_frmFlags : public QObject
{
    Q_OBJECT

private slots:
    void showsEveryFlag();
    void opensAndSaves_data();
    void opensAndSaves();
    void cancelWritesNothing();
    void failedSaveKeepsWindowOpen();
    void savesToTheAgentItWasOpenedFor();
    void gridButtonOpensEditor();
};

void tst_frmFlags::showsEveryFlag()
{
    frmFlags editor(QString(), {}, u"Velmaris"_s);
    QCOMPARE(editor.objectName(), u"frmFlags"_s);
    QCOMPARE(editor.windowTitle(), u"Velmaris - Flags"_s);
    QVERIFY(editor.isModal());
    for (const FlagEntry& entry : FlagTable::Entries()) {
        auto* box = editor.findChild<QCheckBox*>(entry.Name);
        QVERIFY2(box, qPrintable(entry.Name));
        QCOMPARE(box, editor.Box(entry.Position));
        QCOMPARE(box->text(), entry.Caption);
        QCOMPARE(box->toolTip(), entry.Description);
        QVERIFY(!box->isChecked());
        auto* group = qobject_cast<QGroupBox*>(box->parentWidget());
        QVERIFY(group);
        const int g = FlagTable::GroupOf(entry.Position);
        QCOMPARE(group->objectName(), FlagTable::GroupName(g));
        QCOMPARE(group->title(), FlagTable::GroupCaption(g));
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        auto* grid = qobject_cast<QGridLayout*>(group->layout());
        grid->getItemPosition(grid->indexOf(box), &row, &column, &rowSpan, &columnSpan);
        const int offset = entry.Position - FlagTable::FirstPosition(g);
        QCOMPARE(row, offset / 4);
        QCOMPARE(column, offset % 4);
    }
    auto* cancel = editor.findChild<QPushButton*>(u"cmdCancelSettings"_s);
    auto* save = editor.findChild<QPushButton*>(u"cmdSaveSettings"_s);
    QVERIFY(cancel && save);
    QCOMPARE(cancel->text(), u"&Cancella"_s);
    QCOMPARE(save->text(), u"&Salva"_s);

    // Groups 1 to 4 one under the other on the left, 5 and 6 on the right; buttons below.
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const auto geometry = [&](int g) {
        return editor.findChild<QGroupBox*>(FlagTable::GroupName(g))->geometry();
    };
    for (int g = 2; g <= 4; ++g) {
        QCOMPARE(geometry(g).left(), geometry(1).left());
        QVERIFY(geometry(g).top() > geometry(g - 1).top());
    }
    QVERIFY(geometry(5).left() > geometry(1).right());
    QVERIFY(geometry(6).top() > geometry(5).top());
    QVERIFY(save->geometry().left() > cancel->geometry().right());
    QVERIFY(save->geometry().top() > geometry(4).bottom());
}

void tst_frmFlags::opensAndSaves_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("saved");
    const QString zeros(104, u'0');
    QTest::newRow("four ones") << u"1111"_s << u"1111"_s + QString(100, u'0');
    QTest::newRow("null") << QString() << zeros;
    QTest::newRow("empty") << u""_s << zeros;
    QTest::newRow("other characters become 0") << u"1Y1T0 1"_s << u"1010001"_s + QString(97, u'0');
    QTest::newRow("past 104 dropped") << QString(200, u'1') << QString(104, u'1');
}

void tst_frmFlags::opensAndSaves()
{
    QFETCH(QString, cell);
    QFETCH(QString, saved);
    QStringList written;
    frmFlags editor(
        cell,
        [&](const QString& flags) {
            written << flags;
            return QString();
        },
        u"Velmaris"_s);
    for (int position = 1; position <= 104; ++position)
        QCOMPARE(editor.Box(position)->isChecked(), saved[position - 1] == u'1');
    QTest::mouseClick(editor.findChild<QPushButton*>(u"cmdSaveSettings"_s), Qt::LeftButton);
    QCOMPARE(written, QStringList{saved});
    QCOMPARE(editor.result(), int(QDialog::Accepted));
}

void tst_frmFlags::cancelWritesNothing()
{
    bool called = false;
    frmFlags editor(
        QString(200, u'x'),
        [&](const QString&) {
            called = true;
            return QString();
        },
        u"Velmaris"_s);
    editor.Box(7)->setChecked(true);
    QTest::mouseClick(editor.findChild<QPushButton*>(u"cmdCancelSettings"_s), Qt::LeftButton);
    QVERIFY(!called);
    QCOMPARE(editor.result(), int(QDialog::Rejected));
}

void tst_frmFlags::failedSaveKeepsWindowOpen()
{
    frmFlags editor(
        u"1"_s, [](const QString&) { return u"disco pieno"_s; }, u"Velmaris"_s);
    editor.show();
    QTest::mouseClick(editor.findChild<QPushButton*>(u"cmdSaveSettings"_s), Qt::LeftButton);
    QVERIFY(editor.isVisible());
    QVERIFY(editor.findChild<QLabel*>(u"lblSaveError"_s)->text().contains(u"disco pieno"_s));
    QVERIFY(editor.Box(1)->isChecked());
}

namespace {

struct AgentsFixture
{
    QTemporaryDir dir;
    AgentsDatabase db;
    std::unique_ptr<AgentsTableModel> model;

    AgentsFixture()
    {
        WriteSqliteFile(dir.filePath(u"Users.mdb"_s),
                        {UsersTable, u"INSERT INTO Users VALUES ('A01', NULL, 'a', '1')"_s,
                         u"INSERT INTO Users VALUES ('B02', NULL, 'b', '0')"_s});
        db.Open(dir.path(), false);
        model = std::make_unique<AgentsTableModel>(
            db, [this] { return dir.filePath(u"Users"_s); }, nullptr);
    }
    QStringList Flags() const
    {
        return ReadColumn(dir.filePath(u"Users.mdb"_s),
                          u"SELECT Agente || '=' || Flags FROM Users ORDER BY Agente"_s);
    }
};

} // namespace

void tst_frmFlags::savesToTheAgentItWasOpenedFor()
{
    AgentsFixture f;
    DBGrid1 grid;
    grid.SetAgentsModel(f.model.get());
    const int column = f.model->FlagsColumn();
    auto editor = MakeFlagsEditor(*f.model, 0, column, u"Velmaris"_s, &grid);
    QVERIFY(editor->Box(1)->isChecked());

    // Meanwhile the grid moves to the other agent and the rows change order.
    grid.setCurrentIndex(f.model->index(1, 0));
    f.model->setSort(f.model->CodeColumn(), Qt::DescendingOrder);
    QVERIFY(f.model->select());
    QCOMPARE(f.model->StoredCode(0), u"B02"_s);

    editor->Box(2)->setChecked(true);
    editor->cmdSaveSettings_Click();
    QCOMPARE(editor->result(), int(QDialog::Accepted));
    QCOMPARE(f.Flags(), (QStringList{u"A01=11"_s + QString(102, u'0'), u"B02=0"_s}));
}

void tst_frmFlags::gridButtonOpensEditor()
{
    AgentsFixture f;
    DBGrid1 grid;
    grid.SetAgentsModel(f.model.get());
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    int flagsColumn = -1;
    ConnectFlagsEditor(
        grid, [&](int column) { flagsColumn = column; }, u"Velmaris"_s, nullptr);

    bool seen = false;
    QTimer poll;
    int rounds = 0;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (++rounds > 200)
            poll.stop();
        auto* editor = qobject_cast<frmFlags*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        poll.stop();
        seen = true;
        editor->Box(104)->setChecked(true);
        QTest::mouseClick(editor->findChild<QPushButton*>(u"cmdSaveSettings"_s), Qt::LeftButton);
    });
    poll.start(10);

    const QRect cell = grid.visualRect(f.model->index(1, f.model->FlagsColumn()));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, FlagsButtonDelegate::ButtonRect(cell).center());
    QVERIFY(seen);
    QCOMPARE(flagsColumn, f.model->FlagsColumn());
    QCOMPARE(f.Flags(), (QStringList{u"A01=1"_s, u"B02="_s + QString(103, u'0') + u"1"_s}));
}

QTEST_MAIN(tst_frmFlags)
#include "tst_frmFlags.moc"
