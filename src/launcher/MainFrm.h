#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>

class QProcess;
class QPushButton;
namespace Ui {
class TformMain;
}

// The launcher: one picture tile per tool in the folders beside it and an EXIT tile. A click
// starts the tool, minimises the launcher while the tool runs and restores it afterwards.
class TformMain : public QWidget
{
    Q_OBJECT
public:
    static inline const QColor BackgroundColour{123, 150, 189};
    static inline const QColor FrameBlue{0, 98, 173};
    static inline const QColor FrameGrey{128, 128, 128};
    static inline const QColor HoverGreen{0, 149, 117};

    explicit TformMain(QWidget *parent = nullptr);
    ~TformMain() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    struct TTool
    {
        QWidget *frame = nullptr;
        QPushButton *picture = nullptr;
        QString path;
        bool installed = false;
    };

    void ResetColours();
    void StartTool(const TTool &tool);
    void ToolFinished();

    std::unique_ptr<Ui::TformMain> ui;
    std::array<TTool, 3> m_tools;
    // The started tool while it runs; null when idle.
    QProcess *m_running = nullptr;
};
