#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

// A page laid out as the service window's real-time page, for the tab's unit on its own: a column
// holding the panel of the 32 error labels "Error 1" .. "Error 32".
class OnlinePage : public QWidget
{
public:
    OnlinePage()
    {
        auto *layout = new QVBoxLayout(this);
        auto *flags = new QWidget(this);
        flags->setObjectName(QStringLiteral("pnlErrorFlags"));
        auto *grid = new QGridLayout(flags);
        for (int i = 1; i <= 32; ++i) {
            auto *label = new QLabel(QStringLiteral("Error %1").arg(i), flags);
            label->setObjectName(QStringLiteral("lblRealTimeError%1").arg(i));
            grid->addWidget(label, i - 1, 0);
        }
        layout->addWidget(flags);
    }
};
