/*
 * Opens statistic windows inside the Lunor main window and checks their CSV saving, close prompt,
 * menus and printed report. The window tests each build a LunorFixture, connect a CountingLink,
 * open a child through the menu and fetch it with activeStatistic(). Dialogs are answered from a
 * script, so an answer has to be queued before the action that raises its dialog, and the recorded
 * calls and texts are checked afterwards. The print test needs no window: it calls ListLayout and
 * PrintStatistics directly and reads the PDF back as text with pdftotext.
 */
#include "LunorFixture.h"

#include "lunor/StatisticRpt.h"
#include "model/IniFile.h"

#include <QFile>
#include <QMenu>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeWidget>

namespace {

QAction *item(const TformStatistic &window, const char *name)
{
    return control<QAction>(window, name);
}

// A file that cannot be opened reads as empty. Splitting that still gives one empty piece, so
// taking the first line stays valid and the comparison fails normally.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of a PDF, one form feed after each page.
QString pdfText(const QString &path)
{
    // The last argument, a dash, sends the text to standard output, and -layout keeps table
    // columns side by side. A program that fails to start also ends in qFatal, because
    // waitForFinished() then returns false.
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
        qFatal("pdftotext failed");
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

} // namespace

class tst_StatisticFrm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void saveAsThenSave();
    void closePrompt_data();
    void closePrompt();
    void mainWindowCloseAsksChildren();
    void menuOfTheWindow();
    void printedPages_data();
    void printedPages();
};

void tst_StatisticFrm::saveAsThenSave()
{
    LunorFixture fixture;
    auto window = fixture.connect(std::make_unique<CountingLink>());
    menu(*window, QStringLiteral("miMonth"));
    TformStatistic *month = activeStatistic(*window);
    // Given without an extension on purpose: the window has to add .csv itself, as the FileName()
    // check expects.
    const QString chosen = fixture.toolFolder() + QStringLiteral("report");
    fixture.dialogs().answer(TDialogKind::SaveFile, TAnswer::Ok, chosen);
    item(*month, "Saveas1")->trigger();
    const ScriptedDialogs::Call &call = fixture.dialogs().calls().first();
    QCOMPARE(call.value, QStringLiteral("Month Statistic 01.01.00"));
    QCOMPARE(call.filter, QStringLiteral("*.csv|*.csv"));
    QVERIFY(month->Saved());
    QCOMPARE(month->FileName(), chosen + QStringLiteral(".csv"));
    const QList<QByteArray> lines = readFile(chosen + QStringLiteral(".csv")).split('\n');
    // Lines end in CR LF, so splitting at the line feed leaves the carriage return on each line.
    QCOMPARE(lines.first(), QByteArray("\"Date\",\"Total + [m3]\",\"Total - [m3]\",\"Total [m3]\",\"Error [min]\"\r"));
    // The header, twelve months, and the empty piece after the last line feed: 14 in all.
    QCOMPARE(lines.size(), 1 + 12 + 1);

    // Save writes again without a dialog, and the window closes without asking.
    QFile::remove(chosen + QStringLiteral(".csv"));
    item(*month, "Save1")->trigger();
    QVERIFY(QFile::exists(chosen + QStringLiteral(".csv")));
    item(*month, "Exit1")->trigger();
    // The child does not have to be gone when trigger() returns, so the check retries while events
    // are processed.
    QTRY_VERIFY(window->StatisticWindows().isEmpty());
    // The one call is the Save as dialog from the start; a prompt from Save or Exit would make it
    // two.
    QCOMPARE(fixture.dialogs().calls().size(), 1);
}

void tst_StatisticFrm::closePrompt_data()
{
    QTest::addColumn<TAnswer>("answer");
    QTest::addColumn<bool>("dialogCancelled");
    QTest::addColumn<bool>("closed");
    QTest::newRow("Cancel keeps") << TAnswer::Cancel << false << false;
    QTest::newRow("No closes") << TAnswer::No << false << true;
    QTest::newRow("Yes, saved, closes") << TAnswer::Yes << false << true;
    QTest::newRow("Yes, dialog cancelled, keeps") << TAnswer::Yes << true << false;
}

void tst_StatisticFrm::closePrompt()
{
    QFETCH(TAnswer, answer);
    QFETCH(bool, dialogCancelled);
    QFETCH(bool, closed);
    LunorFixture fixture;
    auto window = fixture.connect(std::make_unique<CountingLink>());
    menu(*window, QStringLiteral("miHour"));
    TformStatistic *hour = activeStatistic(*window);
    fixture.dialogs().answer(TDialogKind::YesNoCancel, answer);
    // The file dialog follows only a Yes, so the other rows queue no answer for it.
    if (answer == TAnswer::Yes) {
        fixture.dialogs().answer(TDialogKind::SaveFile, dialogCancelled ? TAnswer::Cancel : TAnswer::Ok,
                                 dialogCancelled ? QString() : fixture.toolFolder() + QStringLiteral("hours.csv"));
    }
    item(*hour, "Exit1")->trigger();
    // Day and month take at least two digits, so 7 March gives 07/03.
    const QString day = QString::asprintf("%.2d/%.2d", QDate::currentDate().day(), QDate::currentDate().month());
    QCOMPARE(fixture.dialogs().texts().first(), QStringLiteral("Save to Hour Statistic, %1?").arg(day));
    if (closed)
        QTRY_VERIFY(window->StatisticWindows().isEmpty());
    else
        QCOMPARE(window->StatisticWindows(), QList<TformStatistic *>{hour});
    QCOMPARE(QFile::exists(fixture.toolFolder() + QStringLiteral("hours.csv")), answer == TAnswer::Yes && !dialogCancelled);
    // A window that was kept is closed here with No, so the test does not end with its prompt
    // still to come.
    if (!closed) {
        fixture.dialogs().answer(TDialogKind::YesNoCancel, TAnswer::No);
        item(*hour, "Exit1")->trigger();
    }
}

void tst_StatisticFrm::mainWindowCloseAsksChildren()
{
    LunorFixture fixture;
    auto window = fixture.connect(std::make_unique<CountingLink>());
    menu(*window, QStringLiteral("miMonth"));
    fixture.dialogs().answer(TDialogKind::YesNoCancel, TAnswer::Cancel);
    // Cancel in the child's prompt refuses the close of the whole main window.
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    // Opens the ini file afresh on each call. The default -1 means the key is not there, which
    // shows that the refused close saved no settings; the accepted one writes 4.
    const auto flowUnit = [&] {
        return IniFile(fixture.toolFolder() + QStringLiteral("Lunor.ini"))
            .ReadInteger(QStringLiteral("Statistic"), QStringLiteral("FlowUnit"), -1);
    };
    QCOMPARE(flowUnit(), -1);
    fixture.dialogs().answer(TDialogKind::YesNoCancel, TAnswer::No);
    QVERIFY(window->close());
    QCOMPARE(flowUnit(), 4);
}

void tst_StatisticFrm::menuOfTheWindow()
{
    LunorFixture fixture;
    auto window = fixture.connect(std::make_unique<CountingLink>());
    menu(*window, QStringLiteral("miDay"));
    QStringList items;
    for (QAction *action : window->menuBar()->actions())
        items << action->text() + (action->isEnabled() ? "" : " (disabled)");
    // The bar is read while the Day window is active, and it has seven entries. Once that child is
    // closed five are left, as the last check expects.
    QCOMPARE(items, (QStringList{"File", "Month", "Day", "Hour", "5 Min", "Options (disabled)", "Reload"}));
    TformStatistic *day = activeStatistic(*window);
    QCOMPARE(item(*day, "Print1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    QStringList file;
    for (QAction *action : item(*day, "File1")->menu()->actions())
        file << action->text();
    QCOMPARE(file, (QStringList{"&Save", "Save &as", "Print", "E&xit"}));
    fixture.dialogs().answer(TDialogKind::YesNoCancel, TAnswer::No);
    day->CloseChild();
    QTRY_VERIFY(!window->ActiveChild());
    QCOMPARE(window->menuBar()->actions().size(), 5);
}

void tst_StatisticFrm::printedPages_data()
{
    QTest::addColumn<int>("extraRows"); // beyond one full page; -1: an empty table
    // With R rows to a page these give R + 5, R and 0 rows. The middle row guards the boundary: a
    // table that exactly fills its page must not start a second one.
    QTest::newRow("two table pages") << 5;
    QTest::newRow("one full page") << 0;
    QTest::newRow("empty table") << -1;
}

void tst_StatisticFrm::printedPages()
{
    QFETCH(int, extraRows);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is missing");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);

    TListLayout layout;
    {
        // The number of rows to a page is measured on a second printer with the same settings, so
        // nothing is hard-coded and report.pdf is not touched. The block ends the painter before
        // its printer, and the layout is kept outside.
        QPrinter probe(QPrinter::HighResolution);
        probe.setOutputFormat(QPrinter::PdfFormat);
        probe.setOutputFileName(folder.filePath(QStringLiteral("probe.pdf")));
        QPainter painter(&probe);
        layout = ListLayout(probe, painter, {1, 1});
    }
    // Ensures that the five extra rows fit on the second page, which the page count below relies
    // on.
    QVERIFY(layout.RowsPerPage > 5);
    TStatTable table;
    table.Captions = QStringList{QStringLiteral("Date"), QStringLiteral("Average Flow [l/s]")};
    const int rows = extraRows < 0 ? 0 : layout.RowsPerPage + extraRows;
    for (int i = 0; i < rows; ++i)
        table.Rows.append({QStringLiteral("row%1").arg(i + 1), QStringLiteral("1.000")});
    int chartPaints = 0;
    // The PDF is read while the printer is still in scope, so PrintStatistics must have finished
    // the document when it returns. The callback counts its calls because the graph has to be
    // painted exactly once.
    PrintStatistics(printer, table, {100, 100}, QStringLiteral("FiveMin Statistic 02.03.00"),
                    QStringLiteral("12/16/26"), [&](QPainter &painter, const QRectF &target) {
                        ++chartPaints;
                        painter.drawText(target, QStringLiteral("the graph"));
                    });
    QCOMPARE(chartPaints, 1);
    const QStringList pages = pdfText(path).split(QLatin1Char('\f'));
    // An empty table still takes one page, which is checked to be blank further down.
    const int tablePages = extraRows > 0 ? 2 : 1;
    // The form feed after the last page leaves an empty piece, hence the minus one; the plus one
    // is the graph's page. Two table pages give three pages and four pieces.
    QCOMPARE(pages.size() - 1, tablePages + 1);
    for (int page = 1; rows > 0 && page <= tablePages; ++page) {
        QVERIFY2(pages.at(page - 1).contains(QStringLiteral("Date: 12/16/26 Page: %1 / %2").arg(page).arg(tablePages)),
                 qPrintable(pages.at(page - 1)));
        QVERIFY(pages.at(page - 1).contains(QStringLiteral("FiveMin Statistic 02.03.00")));
        QVERIFY(pages.at(page - 1).contains(QStringLiteral("Average Flow [l/s]")));
    }
    if (rows > 0) {
        // The space after the number keeps row4 from matching row40. The first page must end
        // exactly at RowsPerPage, so the row after it may not appear there.
        QVERIFY(pages.at(0).contains(QStringLiteral("row%1 ").arg(layout.RowsPerPage)));
        QVERIFY(!pages.at(0).contains(QStringLiteral("row%1 ").arg(layout.RowsPerPage + 1)));
    } else {
        QVERIFY(pages.at(0).trimmed().isEmpty());
    }
    // Pages are indexed from 0, so this index is the page right after the table.
    QVERIFY(pages.at(tablePages).contains(QStringLiteral("the graph")));
}

QTEST_MAIN(tst_StatisticFrm)
#include "tst_StatisticFrm.moc"
