#pragma once

#include "ServiceTab.h"

#include <memory>
#include <vector>

class QPixmap;
class QTabWidget;

// The unit of one tab, built into page; the tab units plug in here.
std::unique_ptr<TServiceTab> CreateServiceTab(TServiceTabKind kind, QWidget &page, TServiceContext &context);

// The tabs of a service window besides "Menu": each tab's unit and the context the units share.
// The window hands its tab widget's page changes here, so that the unit of a tab left, or on show
// when the window closes, is told, and the page shown before is known.
class TServiceTabs
{
public:
    struct TTab
    {
        TServiceTabKind Kind;
        QWidget *Page;
        std::unique_ptr<TServiceTab> Unit;
    };

    TServiceTabs(QWidget &window, const ToolProfile &profile, QTabWidget &tabs);

    TServiceContext Context;

    // The shared unit of the kind, built into its page.
    void Add(TServiceTabKind kind, QWidget &page);
    // A unit of the window's own.
    void Add(TServiceTabKind kind, QWidget &page, std::unique_ptr<TServiceTab> unit);
    const std::vector<TTab> &All() const { return m_tabs; }

    // The meter has been identified: the link and the identity go into the context, every unit is
    // set up.
    void Identified(TMyCommunication &link, const TMeterIdentity &meter);
    // The picture behind the controls of every page.
    void ShowBackground(const QPixmap &picture);

    // The tab widget shows page index now: the unit of the page left is told. The tab shown, or
    // null for a page without a unit.
    TTab *Changed(int index);
    // Back to the page shown before, after the access to the page chosen was refused.
    void ReturnToPrevious();
    // The window closes: the unit of the page on show is told.
    void Closing();

private:
    TTab *Of(const QWidget *page);

    QTabWidget &m_tabWidget;
    std::vector<TTab> m_tabs;
    // Service windows open on their first page, "Menu".
    int m_previous = 0;
    int m_shown = 0;
};
