/*
 * Builds the tab units and passes the window's events on to them. All units made here get a
 * reference to the same Context, so what Identified stores there reaches them without another
 * call. Changed records the page indexes that ReturnToPrevious relies on.
 */
#include "ServiceTabs.h"

#include "CalibrationTab.h"
#include "DateTab.h"
#include "GprsTab.h"
#include "GsmTab.h"
#include "OnlineTab.h"
#include "TimeTab.h"
#include "UpdateFirmwareTab.h"

#include <QPixmap>
#include <QTabWidget>

std::unique_ptr<TServiceTab> CreateServiceTab(TServiceTabKind kind, QWidget &page, TServiceContext &context)
{
    switch (kind) {
    case TServiceTabKind::Time:
        return std::make_unique<TTimeTab>(page, context);
    case TServiceTabKind::Date:
        return std::make_unique<TDateTab>(page, context);
    case TServiceTabKind::Online:
        return std::make_unique<TOnlineTab>(page, context);
    case TServiceTabKind::Calibration:
        return std::make_unique<TCalibrationTab>(page, context);
    case TServiceTabKind::Gprs:
        return std::make_unique<TGprsTab>(page, context);
    case TServiceTabKind::Gsm:
        return std::make_unique<TGsmTab>(page, context);
    case TServiceTabKind::UpdateFirmware:
        return std::make_unique<TUpdateFirmwareTab>(page, context);
    default:
        break;
    }
    // A kind outside the list gets the base unit, whose hooks do nothing, so callers need no null
    // check.
    return std::make_unique<TServiceTab>();
}

TServiceTabs::TServiceTabs(QWidget &window, const ToolProfile &profile, QTabWidget &tabs) : m_tabWidget(tabs)
{
    Context.Window = &window;
    Context.Profile = &profile;
}

void TServiceTabs::Add(TServiceTabKind kind, QWidget &page)
{
    Add(kind, page, CreateServiceTab(kind, page, Context));
}

void TServiceTabs::Add(TServiceTabKind kind, QWidget &page, std::unique_ptr<TServiceTab> unit)
{
    m_tabs.push_back({kind, &page, std::move(unit)});
}

void TServiceTabs::Identified(TMyCommunication &link, const TMeterIdentity &meter)
{
    // The context is filled before the loop because Setup may already use the link and the meter.
    Context.Link = &link;
    Context.Meter = &meter;
    for (const TTab &tab : m_tabs)
        tab.Unit->Setup();
}

void TServiceTabs::ShowBackground(const QPixmap &picture)
{
    for (const TTab &tab : m_tabs) {
        QPalette palette = tab.Page->palette();
        palette.setBrush(QPalette::Window, picture);
        tab.Page->setPalette(palette);
        tab.Page->setAutoFillBackground(true);
    }
}

// The pointer returned points into m_tabs and is valid only until the next Add.
TServiceTabs::TTab *TServiceTabs::Of(const QWidget *page)
{
    for (TTab &tab : m_tabs) {
        if (tab.Page == page)
            return &tab;
    }
    return nullptr;
}

TServiceTabs::TTab *TServiceTabs::Changed(int index)
{
    // Going from page 0 to page 2 leaves m_previous at 0 and m_shown at 2, and page 0's unit gets
    // Leave.
    m_previous = m_shown;
    m_shown = index;
    if (TTab *left = Of(m_tabWidget.widget(m_previous)))
        left->Unit->Leave();
    return Of(m_tabWidget.widget(index));
}

void TServiceTabs::ReturnToPrevious()
{
    m_tabWidget.setCurrentIndex(m_previous);
}

void TServiceTabs::Closing()
{
    // Each unit gets exactly one call, Leave for the page on show and Closing for the others. On a
    // page without a unit, shown is null and all get Closing.
    TTab *shown = Of(m_tabWidget.currentWidget());
    if (shown)
        shown->Unit->Leave();
    for (TTab &tab : m_tabs)
        if (&tab != shown)
            tab.Unit->Closing();
}
