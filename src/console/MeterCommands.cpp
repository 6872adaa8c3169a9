/*
 * Runs the two commands that hold the meter for a while: sending a firmware image and polling live
 * values. The update turns away a wrong tool or a bad package before it asks for the factory
 * level, then translates the outcome of the transfer into a report. Live polling prints each
 * result as it arrives and returns a report that carries just the final status. Lunor meters are
 * polled through an object kept for the whole loop, the others by a separate read in each round.
 */
#include "MeterCommands.h"

#include "ConsoleProgress.h"
#include "Interrupt.h"
#include "MeterSession.h"
#include "link/MyCommunicationClass.h"
#include "operations/FirmwareUpdate.h"
#include "operations/LunorOnline.h"
#include "operations/MeterPassword.h"
#include "operations/OnlineValues.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>
#include <cmath>
#include <cstdio>

namespace {

// Waits without spinning, returning early on Ctrl-C.
void pause(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 total = qint64(seconds * 1000);
    // The wait is cut into short slices so that an interrupt is noticed long before a long
    // interval is over, and Qt's events are still served meanwhile.
    while (!Interrupt::Requested() && timer.elapsed() < total) {
        QCoreApplication::processEvents();
        QThread::msleep(quint64(std::min<qint64>(50, total - timer.elapsed() + 1)));
    }
}

void printPoll(const QJsonObject &object, const QString &line, bool json)
{
    if (json)
        std::fprintf(stdout, "%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    else
        std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    // Standard output is block-buffered when it goes to a pipe or file; without the flush a reader
    // there would get the polls late and in batches.
    std::fflush(stdout);
}

// The meters count in thousandths; a sum of whole and thousandths in binary shows as 2.3449999999999998.
double thousandths(double value)
{
    // 2.3449999999999998 is rounded to 2345 thousandths and comes back as 2.345.
    return std::round(value * 1000.0) / 1000.0;
}

// One poll of a Korvel or Varnex meter; false when the live values could not be read.
bool pollValues(TMeterSession &session, QJsonObject &object, QStringList &fields)
{
    const OnlineValues::TPoll poll = OnlineValues::Read(session.Link(), session.Firmware());
    // Leaves before anything is added, so the caller's object and fields still hold just the time
    // and can take the "no answer" text.
    if (!poll.OnlineRead)
        return false;
    const TOnlineValues &v = poll.Online;
    object.insert(QStringLiteral("flow"), thousandths(v.Flow));
    object.insert(QStringLiteral("total"), thousandths(v.Total));
    object.insert(QStringLiteral("totalPlus"), thousandths(v.TotalPlus));
    object.insert(QStringLiteral("totalMinus"), thousandths(v.TotalMinus));
    object.insert(QStringLiteral("aux"), thousandths(v.AuxPlus));
    object.insert(QStringLiteral("errorWord"), v.ErrorWord);
    fields << QStringLiteral("flow %1").arg(OnlineValues::FlowText(v.Flow, 0))
           << QStringLiteral("total %1").arg(OnlineValues::VolumeText(v.Total, 0))
           << QStringLiteral("total+ %1").arg(OnlineValues::VolumeText(v.TotalPlus, 0))
           << QStringLiteral("total- %1").arg(OnlineValues::VolumeText(v.TotalMinus, 0));
    if (poll.Temperatures) {
        object.insert(QStringLiteral("temperature"), v.Temperature);
        fields << QStringLiteral("temperature %1").arg(OnlineValues::TemperatureText(v.Temperature));
    }
    // The cast keeps the low 16 bits, so an error word of -1 prints as FFFF rather than FFFFFFFF;
    // the JSON value above stays uncast.
    fields << QStringLiteral("errors %1").arg(QString::asprintf("%04X", uint16_t(v.ErrorWord)));
    return true;
}

} // namespace

namespace MeterCommands {

TReport FirmwareUpdate(TMeterSession &session, const QString &packagePath)
{
    if (session.Tool() != TToolKind::Korvel)
        throw EFlowctl(ecUsage, QStringLiteral("firmware updates are for Korvel meters"));
    // The package is read and judged before a password is asked for and before the meter is
    // restarted, so a bad file costs the meter nothing.
    const FirmwareUpdate::TPackage package = FirmwareUpdate::ReadPackage(packagePath);
    if (package.Status != FirmwareUpdate::TPackageStatus::Ready)
        throw EFlowctl(ecInvalidFile, FirmwareUpdate::RefusalText(package, packagePath));
    session.RequireLevel(alFactory);
    const FirmwareUpdate::TOutcome outcome = FirmwareUpdate::Send(
        session.Link(), package.Image,
        [](const QString &step) { std::fprintf(stderr, "%s\n", step.toLocal8Bit().constData()); },
        ConsoleProgress::Percent(QStringLiteral("Sending")), package.ImageName);
    // The meter restarts, and the link is closed: nothing is left to lock.
    session.ForgetLevels();
    TReport report;
    report.Json.insert(QStringLiteral("package"), packagePath);
    report.Json.insert(QStringLiteral("bytes"), int(package.Image.size()));
    // A broken transfer and a port that would not open are reported with different error codes,
    // since the meter is left in a different state by each.
    switch (outcome) {
    case FirmwareUpdate::TOutcome::Done:
        report.Lines << QStringLiteral("Firmware %1 (%2 bytes) loaded")
                            .arg(package.ImageName)
                            .arg(package.Image.size());
        break;
    case FirmwareUpdate::TOutcome::Failed:
        report.Fail(
            ecFailure,
            QStringLiteral("The transfer failed; the meter may wait in its boot loader for another try"));
        break;
    case FirmwareUpdate::TOutcome::Skipped:
        report.Fail(ecNoAnswer,
                    QStringLiteral("The port could not be opened for the transfer; the meter was restarted"));
        break;
    }
    return report;
}

TReport Live(TMeterSession &session)
{
    const bool json = session.Options().Json;
    const bool lunor = session.Tool() == TToolKind::Lunor;
    std::optional<TLunorOnlinePoll> lunorPoll;
    if (lunor) {
        // Filled for Lunor meters alone; from here on, whether it holds a value decides which way
        // the loop polls.
        lunorPoll.emplace(session.Link(), session.Firmware(), session.Protocol(), session.Link().Facts);
        lunorPoll->Start();
    }
    int polls = 0;
    int answered = 0;
    while (!Interrupt::Requested()) {
        QJsonObject object{
            {QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs)}};
        QStringList fields{QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))};
        bool read = false;
        if (lunorPoll) {
            const TLunorOnlinePoll::TTick tick = lunorPoll->Tick();
            if (tick.Values) {
                const LunorOnline::TLines lines = LunorOnline::Lines(*tick.Values, lunorPoll->Kind());
                object.insert(QStringLiteral("flow"), lines.Flow);
                object.insert(QStringLiteral("total"), lines.Second);
                object.insert(QStringLiteral("temperature"), lines.Temperature);
                fields << QStringLiteral("flow %1").arg(lines.Flow)
                       << QStringLiteral("total %1").arg(lines.Second)
                       << QStringLiteral("temperature %1").arg(lines.Temperature);
                read = true;
            }
        } else {
            read = pollValues(session, object, fields);
        }
        // A silent meter does not end the command: the round is still printed with its time, and
        // the next poll tries again.
        if (!read) {
            object.insert(QStringLiteral("error"), QStringLiteral("no answer"));
            fields << QStringLiteral("no answer");
        }
        answered += read ? 1 : 0;
        printPoll(object, fields.join(QStringLiteral("  ")), json);
        // The poll is counted before the comparison, so a Count of 3 ends right after the third
        // line without a further pause. A Count of 0 leaves the loop to the interrupt.
        if (++polls == session.Options().Count && session.Options().Count > 0)
            break;
        pause(session.Options().IntervalSeconds);
    }
    // Reaching the count and being interrupted both lead here, so the started poll is stopped in
    // either case.
    if (lunorPoll)
        lunorPoll->Stop();
    TReport report;
    report.Streamed = true;
    // One answered poll out of many is enough for success, and an interrupt before the first poll
    // is no failure either.
    if (polls > 0 && answered == 0)
        report.Fail(ecNoAnswer, QStringLiteral("the meter did not answer"));
    return report;
}

} // namespace MeterCommands
