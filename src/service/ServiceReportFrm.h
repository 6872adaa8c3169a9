#pragma once

#include "operations/ServiceReport.h"

#include <QDialog>
#include <memory>
#include <optional>

class QPrinter;
class TMyCommunication;
namespace Ui {
class TformServiceReport;
}

// "Service report...": the technician (the operating-system user unless changed) and the site,
// then a print preview to print from, or a PDF. The meter is read once, on the first of them, as
// a device operation of the service window; the report then shows the values of that reading.
class TformServiceReport : public QDialog
{
    Q_OBJECT
public:
    struct TSource
    {
        TMyCommunication &Link;
        const TMeterIdentity &Meter;
        const TNodes &Nodes;
        const TServiceJournal &Journal;
        ServiceReport::TLevelOpen LevelOpen;
        bool Translated = true;
    };

    TformServiceReport(QWidget &window, TSource source);
    ~TformServiceReport() override;

    void btnPreviewClick();
    void btnSavePdfClick();

private:
    // The content with the dialog's technician and site; false when the meter could not be read.
    bool content(ServiceReport::TContent &result);

    std::unique_ptr<Ui::TformServiceReport> ui;
    QWidget &m_window;
    TSource m_source;
    std::optional<ServiceReport::TContent> m_read;
};
