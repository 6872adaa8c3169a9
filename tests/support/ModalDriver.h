#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

// Drives the modal dialogs of type T that the code under test shows and waits for (a session
// loop's start dialog, an access dialog, a Qt message box): each one that comes up gets the next
// scripted step. One more than scripted fails the test and gets the fallback step, which should
// end it, so nothing ever blocks.
template <class T> class ModalDriver
{
public:
    using Step = std::function<void(T &)>;

    explicit ModalDriver(QList<Step> steps = {}, Step fallback = {})
        : m_steps(std::move(steps)), m_fallback(std::move(fallback))
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
        m_timer.start(5);
    }
    ModalDriver(const ModalDriver &) = delete;
    ModalDriver &operator=(const ModalDriver &) = delete;

    ModalDriver &then(Step step)
    {
        m_steps.append(std::move(step));
        return *this;
    }
    // Dialogs of type T seen so far, and steps not used yet.
    int seen() const { return m_seen; }
    int pending() const { return int(m_steps.size()); }

private:
    void poll()
    {
        T *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog || dialog == m_current)
            return;
        m_current = dialog;
        ++m_seen;
        if (m_steps.isEmpty()) {
            QTest::qFail(qPrintable(QStringLiteral("One %1 more than scripted")
                                        .arg(QLatin1String(T::staticMetaObject.className()))),
                         __FILE__, __LINE__);
            if (m_fallback)
                m_fallback(*dialog);
            return;
        }
        m_steps.takeFirst()(*dialog);
    }

    QTimer m_timer;
    QList<Step> m_steps;
    Step m_fallback;
    QPointer<T> m_current;
    int m_seen = 0;
};
