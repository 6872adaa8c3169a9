/*
 * Downloads a datalogger over the assigned link, decodes the buffer into records, lists them, and
 * hands the same records to the CSV export and the print report. The button handlers run inside
 * Guarded, so an exception thrown in one ends as an error box. Download, list filling and CSV
 * writing each open a TOperationScope on the window, and its busy callback disables the three
 * buttons meanwhile. A load does nothing until AssignLink has supplied the link.
 */
#include "KorvelStatFrm.h"

#include "KorvelStatRpt.h"
#include "link/MyCommunicationClass.h"
#include "model/Errors.h"
#include "model/Places.h"
#include "model/TranslationUnit.h"
#include "operations/AtomicFile.h"
#include "operations/Dialogs.h"
#include "ui_KorvelStatFrm.h"
#include "widgets/CommLogFrm.h"
#include "widgets/ErrorGuard.h"
#include "widgets/OperationGuard.h"
#include "widgets/WaitFrm.h"
#include "widgets/WindowState.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

namespace {

const QString StateSection = QStringLiteral("Statistic");

// The control's present text goes along as the default wording for the key.
template <class Control> void translateText(Control *control, const char *key)
{
    control->setText(Translate(QLatin1String(key), control->text()));
}

} // namespace

TformKorvelStat::TformKorvelStat(TToolKind tool, QWidget *parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::TformKorvelStat>()), m_tool(tool)
{
    // Creates the widgets, so it must come before the first use of ui->.
    ui->setupUi(this);
    AddCommunicationLogShortcut(this);
    setWindowTitle(ToolName(tool) + QStringLiteral(" - Statistika"));
    ui->lblDemo->hide();
    ui->progStat->hide();
    ui->lvStat->header()->setSectionsClickable(false);
    TranslateCaptions();
    LoadWindowState(*this, Places::ToolIni(m_tool), StateSection);
    // LoadLogo throws when the picture can't be read; guarded here, the error is shown and the
    // constructor still finishes.
    RunGuarded([&] { LoadLogo(); });

    connect(ui->btnLoadStat, &QPushButton::clicked, this, Guarded([this] { btnLoadStatClick(); }));
    connect(ui->btnExportStat, &QPushButton::clicked, this, Guarded([this] { btnExportStatClick(); }));
    connect(ui->btnPrintStat, &QPushButton::clicked, this, Guarded([this] { btnPrintStatClick(); }));
    // Nothing starts a second download, export or report while the window is busy.
    TOperationGuard::Of(*this).WhileBusy([this](bool busy) {
        for (QWidget *button : {ui->btnLoadStat, ui->btnExportStat, ui->btnPrintStat})
            button->setEnabled(!busy);
        // Only the end of an operation touches the gauge here. Showing it is left to the download,
        // because list filling and export are busy times without progress to report.
        if (!busy)
            ui->progStat->hide();
    });
}

TformKorvelStat::~TformKorvelStat()
{
    // The widgets still exist at this point, since ui is destroyed only after the destructor body.
    SaveWindowState(*this, Places::ToolIni(m_tool), StateSection);
}

void TformKorvelStat::AssignLink(TMyCommunication &link, int firmware)
{
    // Only the address is kept: the link must outlive its use by this window.
    m_link = &link;
    m_firmware = firmware;
    if (DemoMode()) {
        // The suffix is added to the current title, so each further call in demo mode would add
        // another.
        setWindowTitle(windowTitle() + QStringLiteral(" (DEMO)"));
        ui->lblDemo->show();
    }
}

bool TformKorvelStat::DemoMode() const
{
    // False as long as no link is assigned.
    return m_link && m_link->ProtocolKind == pkDemo;
}

void TformKorvelStat::TranslateCaptions()
{
    QStringList captions;
    for (const TStatColumn &column : StatColumns)
        captions << Translate(QLatin1String(column.Key), QLatin1String(column.ListCaption));
    ui->lvStat->setHeaderLabels(captions);
    // Gives the columns their caption widths before there are any records; FillList fits them
    // again.
    fitColumns();
    translateText(ui->lblDemo, "DEMO");
    translateText(ui->btnLoadStat, "LOAD");
    translateText(ui->btnExportStat, "EXPORT");
    translateText(ui->btnPrintStat, "PRINT");
}

void TformKorvelStat::LoadLogo()
{
    const QString path = Places::ProgramFile(QStringLiteral("OstraLogo.jpg"));
    const QPixmap logo(path);
    // QPixmap doesn't throw for a missing or unreadable picture, it just stays null.
    if (logo.isNull())
        throw EToolError(QStringLiteral("Cannot open file \"%1\".").arg(QDir::toNativeSeparators(path)));
    ui->imgOstraLogo->setPixmap(logo);
}

void TformKorvelStat::btnLoadStatClick()
{
    if (!m_link)
        return;
    TDataloggerDownload download;
    {
        // The inner block ends the busy state before decoding and the message box, also when the
        // download throws. In that case m_records and the list keep their former content.
        const TOperationScope operation(*this);
        const TWaitCursor cursor;
        ui->progStat->setRange(0, DataloggerBlockCount);
        ui->progStat->setValue(0);
        ui->progStat->show();
        download = DownloadDatalogger(*m_link, m_firmware, [this](int blocks) {
            ui->progStat->setValue(blocks);
            // The download blocks this handler, so pending events are run here to repaint the
            // gauge. The operation guard holds back the window's input and close events that this
            // lets through.
            QCoreApplication::processEvents();
        });
    }
    const int failed = download.Failed;
    // The records are replaced even when some blocks failed; the message below then gives the
    // number of failures.
    m_records = DecodeBuffer(download.Buffer, m_tool);
    FillList();
    // With failed = 3 the default text becomes "3 block read error occurs!".
    if (failed > 0) {
        // Only "%d" is filled in: the text comes from an editable dictionary.
        Dialogs::Plain(
            Translate(QStringLiteral("BLOCK_READ_ERR"), QStringLiteral("%d block read error occurs!"))
                .replace(QStringLiteral("%d"), QString::number(failed)));
    } else {
        Dialogs::Plain(Translate(QStringLiteral("LOAD_SUCC"), QStringLiteral("Loaded succesfully!")));
    }
}

void TformKorvelStat::FillList()
{
    const TOperationScope operation(*this);
    const TWaitCursor cursor;
    // The rows are built first and added in one call with updates off, which spares the view a
    // repaint per record. The tree takes ownership of them, and clear() deletes the previous ones.
    QList<QTreeWidgetItem *> items;
    items.reserve(m_records.size());
    for (const TDataKorvel &record : std::as_const(m_records))
        items << new QTreeWidgetItem(RecordTexts(record));
    QTreeWidget *list = ui->lvStat;
    list->setUpdatesEnabled(false);
    list->clear();
    list->addTopLevelItems(items);
    fitColumns();
    list->setUpdatesEnabled(true);
}

void TformKorvelStat::fitColumns()
{
    for (int column = 0; column < ui->lvStat->columnCount(); ++column)
        ui->lvStat->resizeColumnToContents(column);
}

void TformKorvelStat::btnExportStatClick()
{
    TFileChoice choice;
    choice.Filter = QStringLiteral("CSV files|*.csv|all files|*.*");
    choice.DefaultSuffix = QStringLiteral("CSV");
    const QString fileName = Dialogs::SaveFile(choice);
    // An empty name means no file was chosen: nothing is written and no message appears.
    if (fileName.isEmpty())
        return;
    ExportCsv(fileName);
    // Reached only after a successful write, because ExportCsv throws on an error.
    Dialogs::Plain(Translate(QStringLiteral("EXPORT_DONE"), QStringLiteral("Export done!")));
}

void TformKorvelStat::ExportCsv(const QString &fileName)
{
    const TOperationScope operation(*this);
    const TWaitCursor cursor;
    // A failed or interrupted write keeps the old file.
    const QString error = WriteFileAtomically(fileName, CsvText(m_records));
    if (!error.isEmpty())
        throw EToolError(error);
}

void TformKorvelStat::btnPrintStatClick()
{
    // The report refers to m_records without copying it; as a local object it is gone before the
    // window and its list.
    TqrKorvelStat report(this, DemoMode(), m_records);
    report.Preview(this);
}

TMainWindowFactory StatisticsWindowFactory(const ToolProfile &profile)
{
    // Copies just the tool, so the profile need not outlive this call. The link is assigned before
    // the window is handed out, and the third argument is not used.
    return [tool = profile.Tool](TMyCommunication &link, int firmware, uint8_t) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<TformKorvelStat>(tool);
        window->AssignLink(link, firmware);
        return window;
    };
}
