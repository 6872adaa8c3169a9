/*
 * Produces a service report from one reading of the meter, as a print preview or a PDF. Both
 * buttons call content(), which reads the meter if m_read is still empty and then fills the
 * caller's own copy with the current technician, site and journal changes. The stored reading is
 * not altered by later edits, so both outputs show the same meter values.
 */
#include "ServiceReportFrm.h"

#include "ui_ServiceReportFrm.h"

#include "model/Errors.h"
#include "model/Places.h"
#include "model/TranslationUnit.h"
#include "operations/Dialogs.h"
#include "operations/MeterIdentity.h"
#include "widgets/ErrorGuard.h"
#include "widgets/OperationGuard.h"
#include "widgets/PrintPreview.h"
#include "widgets/ServiceReportDocument.h"
#include "widgets/WaitFrm.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>

TformServiceReport::TformServiceReport(QWidget &window, TSource source)
    : QDialog(&window), ui(std::make_unique<Ui::TformServiceReport>()), m_window(window),
      m_source(std::move(source))
{
    ui->setupUi(this);
    // The captions set by setupUi serve as the fallback texts, so this has to follow it. Without
    // translation they stay as they are.
    if (m_source.Translated) {
        setWindowTitle(Translate(QStringLiteral("REPORT_TITLE"), windowTitle()));
        ui->lblTechnician->setText(Translate(QStringLiteral("REPORT_TECHNICIAN"), ui->lblTechnician->text()));
        ui->lblSite->setText(Translate(QStringLiteral("REPORT_SITE"), ui->lblSite->text()));
    }
    ui->edtTechnician->setText(TServiceJournal::OsUser());
    ui->lblReportStatus->hide();
    connect(ui->btnPreview, &QPushButton::clicked, this, Guarded([this] { btnPreviewClick(); }));
    connect(ui->btnSavePdf, &QPushButton::clicked, this, Guarded([this] { btnSavePdfClick(); }));
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it.
TformServiceReport::~TformServiceReport() = default;

bool TformServiceReport::content(ServiceReport::TContent &result)
{
    if (!m_read) {
        // The report's reads are an operation of the service window, which keeps its input and
        // its close off meanwhile.
        const auto operation = TOperationScope::Exclusive(m_window);
        // Nothing is stored on this path, so the next click tries again.
        if (!operation)
            return false;
        const TWaitScope wait(this, QStringLiteral("Reading the meter for the report ..."),
                              TWaitPlacement::OnScreen);
        // If the read throws, m_read stays empty and a later click reads afresh.
        m_read = ServiceReport::Read(m_source.Link, m_source.Meter, m_source.Nodes, m_source.LevelOpen,
                                     [&wait](int percent) { wait.Wait().Gauge()->setValue(percent); });
        // Values that could not be read do not stop the report; the dialog shows their number and
        // keeps showing it.
        if (!m_read->Unread.isEmpty()) {
            ui->lblReportStatus->setText(
                QStringLiteral("%1 value(s) could not be read; the report marks them.")
                    .arg(m_read->Unread.size()));
            ui->lblReportStatus->show();
        }
    }
    result = *m_read;
    result.Technician = ui->edtTechnician->text();
    result.Site = ui->edtSite->text();
    // Changes made while the dialog is open count too.
    result.Changes = ServiceReport::SessionChanges(m_source.Journal);
    return true;
}

void TformServiceReport::btnPreviewClick()
{
    ServiceReport::TContent report;
    if (!content(report))
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(windowTitle());
    // The preview can ask for its pages more than once, so each request prints the whole report
    // again. The report is captured by reference, which holds because it is declared before the
    // dialog and so outlives it.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this, &report](QPrinter *target) {
        RunGuarded([&] { ServiceReportDocument::Print(report, m_source.Translated, *target); });
    });
    PrintPreview::Run(dialog);
}

void TformServiceReport::btnSavePdfClick()
{
    ServiceReport::TContent report;
    if (!content(report))
        return;
    TFileChoice choice;
    choice.Caption = ui->btnSavePdf->text();
    choice.Folder = Places::DataFolder(m_source.Meter.Tool);
    // Serial number 123 gives ServiceReport123_ followed by the report's date as eight digits,
    // year first, so one meter's files sort by day.
    choice.FileName =
        QStringLiteral("ServiceReport%1_%2.pdf")
            .arg(m_source.Meter.SerialNumberText(), report.Date.toString(QStringLiteral("yyyyMMdd")));
    choice.Filter = QStringLiteral("PDF files|*.pdf|All files|*.*");
    choice.DefaultSuffix = QStringLiteral("pdf");
    const QString path = Dialogs::SaveFile(choice);
    if (path.isEmpty())
        return;
    // WritePdf returns its failure as text, empty on success; the throw hands it to the Guarded
    // wrapper of the button.
    const QString error = ServiceReportDocument::WritePdf(report, m_source.Translated, path);
    if (!error.isEmpty())
        throw EToolError(error);
}
