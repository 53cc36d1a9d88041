/*
 * Runs the checks around one batch on one account. Start launches the files' ledger and encoding
 * check and, when enabled, a first probe of invalid objects; WhenReady waits for that probe, and
 * Finish probes again. Answers return through FCheck's callback and the probe's Finished signal
 * into ProbeFinished, which uses FPhase to tell the look before from the look after. Deliver
 * writes the comparison to the attached logger and recorder before handing it to the caller.
 * Deferred callbacks go through Later, which drops them once FGeneration has moved on.
 */
#include "checks/BatchChecks.h"

#include "exec/BatchLogger.h"
#include "exec/ScriptRunner.h"
#include "foundation/Seams.h"
#include "history/LedgerRecorder.h"
#include "history/RunLedger.h"

#include <utility>

BatchChecks::BatchChecks(QObject* parent) : QObject(parent) {}

BatchChecks::~BatchChecks() = default;

void BatchChecks::Attach(BatchLogger* logger, LedgerRecorder* recorder)
{
    FLogger = logger;
    FRecorder = recorder;
}

bool BatchChecks::IsRunning() const
{
    return FCheck.IsRunning() || (FProbe && FProbe->IsRunning());
}

void BatchChecks::Cancel()
{
    // Bumped first, so every callback that Later queued for the previous batch is dropped when it
    // finally runs.
    ++FGeneration;
    FCheck.Cancel();
    // Its client ends with it, and nothing of it is heard any more.
    FProbe.reset();
    FReady = nullptr;
    FDone = nullptr;
    FPhase = Phase::Idle;
}

void BatchChecks::Later(std::function<void()> fn)
{
    QMetaObject::invokeMethod(
        this,
        [this, fn = std::move(fn), generation = FGeneration] {
            if (generation == FGeneration)
                fn();
        },
        Qt::QueuedConnection);
}

void BatchChecks::Start(const ScriptAccount& account, const QStringList& paths,
                        std::function<void(const PreBatchResult& result)> checked)
{
    // Cancel comes first, so a batch still being checked cannot call back into this one's state.
    Cancel();
    FAccount = account;
    FPhase = Phase::Before;
    // Drops the previous batch's snapshot, so WhenReady and Finish cannot compare against it.
    FBefore.reset();
    FResult = {};

    PreBatchCheck::Request request;
    request.ledgerPath = FSettings.ledgerPath;
    request.account = RunLedger::Account(account.user, account.server);
    request.paths = paths;
    request.encodings = FSettings.encodings;
    FCheck.Start(request, [this, checked = std::move(checked)](const PreBatchResult& result) {
        FResult = result;
        // Whatever is decided on it, the files that run are recorded and logged with what was
        // found now.
        if (FRecorder)
            FRecorder->SetDigests(result.Digests());
        if (FLogger)
            FLogger->SetBatchNotes(result.HeaderLines(), result.EncodingNotes());
        if (checked)
            checked(result);
    });
    // The probe runs alongside the files' check; when it is off, FBefore stays empty and WhenReady
    // and Finish answer at once.
    if (FSettings.invalidObjects)
        StartProbe();
}

void BatchChecks::AddLogNote(const QString& line)
{
    if (FLogger)
        FLogger->AddHeaderNote(line);
}

void BatchChecks::StartProbe()
{
    // The client the scripts run through, found the same way.
    QString program;
    try {
        // If this throws, program stays empty, and the probe's Start then reports the missing
        // client as its own failure.
        program = SqlPlusProgramIn(seams().findOracleHome());
    } catch (...) {
        // No client: the check fails with its own message.
    }
    // A fresh probe each time; the assignment destroys any earlier one together with the client it
    // still runs.
    FProbe = std::make_unique<InvalidObjectsProbe>();
    connect(FProbe.get(), &InvalidObjectsProbe::Finished, this,
            [this](const InvalidObjectsSnapshot& snapshot) { ProbeFinished(snapshot); });
    FProbe->Start(program, FAccount, FSettings.probeTimeoutMs);
}

void BatchChecks::ProbeFinished(const InvalidObjectsSnapshot& snapshot)
{
    // In the before phase the snapshot is kept even when it failed; Finish reads its ok flag
    // later.
    if (FPhase == Phase::Before) {
        FBefore = snapshot;
        if (FReady)
            std::exchange(FReady, nullptr)();
        return;
    }
    // In the Idle phase, after Deliver or Cancel, a snapshot is dropped.
    if (FPhase == Phase::After && FBefore)
        Deliver(InvalidObjectsReport::Compare(*FBefore, snapshot));
}

void BatchChecks::WhenReady(std::function<void()> ready)
{
    // Answers at once when the probe is off, has already answered, or is not running; for example,
    // with invalidObjects false FProbe stays null and ready is queued straight away.
    if (!FSettings.invalidObjects || FBefore || !FProbe || !FProbe->IsRunning()) {
        Later(std::move(ready));
        return;
    }
    FReady = std::move(ready);
}

void BatchChecks::Finish(int filesRun, std::function<void(const InvalidObjectsReport& report)> done)
{
    // Switching to After first means a before-probe still running lands in the After branch with
    // FBefore empty and is dropped.
    FPhase = Phase::After;
    FReady = nullptr;
    FDone = std::move(done);
    // For example, with filesRun 0, done gets an empty report through Later, and nothing reaches
    // the log or the ledger.
    if (!FSettings.invalidObjects || !FBefore || filesRun <= 0) {
        // Nothing ran, or there is nothing to compare with: no report at all.
        Later([this] {
            if (FDone)
                std::exchange(FDone, nullptr)(InvalidObjectsReport{});
        });
        return;
    }
    if (!FBefore->ok) {
        // Without the state before, the state after blames nothing; it is not asked for.
        InvalidObjectsReport report;
        // The prefix marks the failure as belonging to the look before the run.
        report.failure = QStringLiteral("执行前的") + FBefore->message;
        // Deliver goes through Later too, so done never runs inside Finish.
        Later([this, report] { Deliver(report); });
        return;
    }
    // This replaces FProbe; its Finished reaches ProbeFinished in the After phase with FBefore
    // set.
    StartProbe();
}

void BatchChecks::Deliver(const InvalidObjectsReport& report)
{
    // The phase goes back to Idle before the callbacks run, so any late snapshot is ignored.
    FPhase = Phase::Idle;
    if (FLogger)
        FLogger->AddSection(LogSectionTitle(), report.LogLines());
    if (FRecorder)
        FRecorder->RecordCheck(LedgerRecord(report, RunLedger::Account(FAccount.user, FAccount.server)));
    if (FDone)
        std::exchange(FDone, nullptr)(report);
}

LedgerCheck BatchChecks::LedgerRecord(const InvalidObjectsReport& report, const QString& account)
{
    LedgerCheck check;
    check.account = account;
    check.kind = LedgerCheck::InvalidObjects();
    // A report that was not checked is recorded as Failed, with its failure text as the message.
    if (!report.checked) {
        check.result = LedgerCheckResult::Failed;
        check.message = report.failure;
        return check;
    }
    check.result = report.HasNew() ? LedgerCheckResult::Found : LedgerCheckResult::Passed;
    // The log's first line serves as the summary; value(0) gives an empty string when there are no
    // lines.
    check.message = report.LogLines().value(0);
    const auto add = [&check](const InvalidObject& object, bool isNew) {
        LedgerCheckObject o;
        o.type = object.type;
        o.name = object.name;
        o.isNew = isNew;
        // Only an object's first error is kept; an object without errors, such as a view, leaves
        // these fields at their defaults.
        if (!object.errors.isEmpty()) {
            o.errorLine = object.errors.first().line;
            o.errorPosition = object.errors.first().position;
            o.errorText = object.errors.first().text;
        }
        check.objects << o;
    };
    // New objects come first, then those already invalid before, each in the report's order.
    for (const InvalidObject& object : report.newlyInvalid)
        add(object, true);
    for (const InvalidObject& object : report.stillInvalid)
        add(object, false);
    return check;
}
