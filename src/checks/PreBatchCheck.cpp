/*
 * Runs the checks before a batch and turns their findings into the operator's question, the skip
 * list, the digests and the run-log notes. The checks are a ledger lookup for each file's earlier
 * runs and digest, and an encoding check against the client character set. Run works synchronously
 * and fills one PreBatchFile per requested path, in request order. Start runs it through a
 * BackgroundTask and delivers the result on the event loop. FTask is the only state: Cancel and
 * each Start reset it, and a finished task resets it just before calling done.
 */
#include "checks/PreBatchCheck.h"

#include "foundation/BackgroundTask.h"
#include "foundation/VisibleText.h"
#include "history/LedgerLookup.h"

#include <utility>

namespace {

QString LocalMinute(const QDateTime& utc)
{
    // Shown in local time, to the minute.
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

EncodingCheck Describer(const ClientCharset& client)
{
    // Only the client is set; the object serves solely to format notes.
    EncodingCheck check;
    check.client = client;
    return check;
}

} // namespace

bool PreBatchResult::NeedsQuestion() const
{
    for (const PreBatchFile& file : files) {
        // Either reason alone triggers the question.
        if (file.RanBefore() || file.mismatch)
            return true;
    }
    return false;
}

QStringList PreBatchResult::SkippedPaths() const
{
    QStringList paths;
    for (const PreBatchFile& file : files) {
        // Applied only, not Changed: a file changed since its last run still runs when the
        // operator skips.
        if (file.state.kind == LedgerStateKind::Applied || file.mismatch)
            paths << file.path;
    }
    return paths;
}

BatchQuestion PreBatchResult::Question() const
{
    BatchQuestion question;
    int applied = 0;
    int ran = 0;
    int mismatched = 0;
    // Two passes, first the files that ran before, then the mismatched ones, so a file that is
    // both appears on two lines.
    for (const PreBatchFile& file : files) {
        if (!file.RanBefore())
            continue;
        ++ran;
        const bool isApplied = file.state.kind == LedgerStateKind::Applied;
        // Only Applied counts here, so the skip caption speaks of applied files even when changed
        // ones are listed.
        applied += isApplied ? 1 : 0;
        question.lines << (isApplied ? QStringLiteral("已执行") : QStringLiteral("内容已修改")) +
                              QStringLiteral("  ") + LocalMinute(file.state.successTime) +
                              QStringLiteral("  ") + VisibleText(file.path);
    }
    for (const PreBatchFile& file : files) {
        if (!file.mismatch)
            continue;
        ++mismatched;
        question.lines << QStringLiteral("编码不符  %1：%2，客户端字符集为 %3")
                              .arg(VisibleText(file.path),
                                   ScriptEncoding::DisplayName(file.encoding.encoding), client.name);
    }
    QStringList text;
    if (ran > 0)
        text << QStringLiteral("以下 %1 个文件已在 %2 上执行过（“内容已修改”：上次成功执行的是另一版本）。")
                    .arg(ran)
                    .arg(VisibleText(account));
    if (mismatched > 0)
        text << QStringLiteral(
                    "以下 %1 个文件的编码与客户端字符集 %2 不符，执行后数据库中的文字可能成为乱码。")
                    .arg(mismatched)
                    .arg(client.DisplayName());
    text << QStringLiteral("是否执行？");
    question.text = text.join(QStringLiteral("\n"));
    // The caption follows what the skip would drop; with only Changed files and no mismatch,
    // skipCaption stays unset.
    if (applied > 0 && mismatched > 0)
        question.skipCaption = QStringLiteral("跳过已执行和编码不符的(&S)");
    else if (applied > 0)
        question.skipCaption = QStringLiteral("跳过已执行(&S)");
    else if (mismatched > 0)
        question.skipCaption = QStringLiteral("跳过编码不符的(&S)");
    return question;
}

QHash<QString, ScriptDigest> PreBatchResult::Digests() const
{
    QHash<QString, ScriptDigest> digests;
    for (const PreBatchFile& file : files) {
        // Files whose digest could not be taken are left out, so looking up their path finds
        // nothing.
        if (file.digest.IsValid())
            digests.insert(file.path, file.digest);
    }
    return digests;
}

QStringList PreBatchResult::HeaderLines() const
{
    if (!encodingsChecked)
        return {};
    return {QStringLiteral("客户端字符集: ") + client.DisplayName()};
}

QHash<QString, QString> PreBatchResult::EncodingNotes() const
{
    QHash<QString, QString> notes;
    if (!encodingsChecked)
        return notes;
    // One describer, built from the client charset, serves every file.
    const EncodingCheck describer = Describer(client);
    for (const PreBatchFile& file : files)
        notes.insert(file.path, describer.Describe(file.encoding));
    return notes;
}

PreBatchCheck::PreBatchCheck(QObject* parent) : QObject(parent) {}

PreBatchCheck::~PreBatchCheck() = default;

void PreBatchCheck::Cancel()
{
    // Only releases FTask; IsRunning turns false at once.
    FTask.reset();
}

PreBatchResult PreBatchCheck::Run(const Request& request, const std::function<bool()>& cancelled)
{
    PreBatchResult result;
    result.account = request.account;
    result.client = request.client;
    // Path is set in the state and encoding parts too, so their defaults still name the file.
    for (const QString& path : request.paths) {
        PreBatchFile file;
        file.path = path;
        file.state.path = path;
        file.encoding.path = path;
        result.files << file;
    }
    if (!request.ledgerPath.isEmpty()) {
        LedgerLookup::Request lookup{request.ledgerPath, request.account, request.paths};
        QList<ScriptDigest> digests;
        QList<LedgerState> states;
        // Digests are used whether or not the ledger could be read; states only when it could,
        // otherwise they keep their defaults.
        const bool read = LedgerLookup::Run(lookup, digests, states, result.ledgerError, cancelled);
        // A cancel during the lookup returns files that carry only their paths.
        if (cancelled && cancelled())
            return result;
        for (qsizetype i = 0; i < result.files.size(); ++i) {
            // value(i) yields a default digest when the lookup returned fewer entries.
            result.files[i].digest = digests.value(i);
            if (read)
                result.files[i].state = states.value(i);
        }
        result.ledgerChecked = read;
    } else {
        // The ledger's record of each run still needs the digests taken now.
        for (PreBatchFile& file : result.files) {
            // Checked before each file, so a cancel leaves the later files without digests.
            if (cancelled && cancelled())
                return result;
            file.digest = ScriptDigest::OfFile(file.path);
        }
    }
    if (request.encodings) {
        const EncodingCheck check = EncodingCheck::Run(request.paths, request.client);
        // Bounded by both sizes; files beyond check.files keep their default encoding.
        for (qsizetype i = 0; i < result.files.size() && i < check.files.size(); ++i) {
            result.files[i].encoding = check.files[i];
            // A file whose check reported an error is never marked mismatched.
            result.files[i].mismatch =
                check.files[i].error.isEmpty() && !request.client.Accepts(check.files[i].encoding);
        }
        result.encodingsChecked = true;
    }
    return result;
}

void PreBatchCheck::Start(Request request, std::function<void(const PreBatchResult& result)> done)
{
    // Any check still running is dropped before the new one starts.
    Cancel();
    FTask = BackgroundTask::Start(
        this, [this, request = std::move(request), done = std::move(done)](BackgroundTask::Context& context) {
            // Run is static, so the worker uses only the moved request and the context.
            PreBatchResult result = Run(request, [&context] { return context.Cancelled(); });
            // After a cancel nothing is posted, so done is not called.
            if (context.Cancelled())
                return;
            context.Post([this, done, result = std::move(result)] {
                // Reset before done, so inside done IsRunning is false and Start may be called
                // again.
                FTask.reset();
                done(result);
            });
        });
}
