/*
 * Reads the tool's command line into a CliOptions value and checks each USER@SERVICE argument on
 * the way. Parse walks the arguments once, sorting each into a folder word or an option. Options
 * take their value inline after '=' or from the next argument, through small lambdas that share
 * the loop index, the current value and the error string. Flags that exclude each other are
 * gathered into locals and settled after the loop, then the folder list and the account choice are
 * checked, with --help, --version and --list returning earlier. SplitAccount checks each side
 * character by character, then matches the service against a pattern.
 */
#include "cli/CliOptions.h"

#include "cli/PathFilter.h"

#include <QRegularExpression>

namespace {

// Beyond ASCII, format characters and line and paragraph separators count too: none belongs in
// a name or a setting, and some would break a line on the way.
bool IsControl(QChar c)
{
    // C0 controls and DEL, so tab, newline and carriage return are all refused here.
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
        return true;
    // The rest of ASCII is printable, so the Unicode checks below are reached only from 0x80 up.
    if (c.unicode() < 0x80)
        return false;
    // The separators are listed apart because isPrint accepts them. Callers test one QChar at a
    // time, so each half of a surrogate pair falls under Other_Surrogate, fails isPrint, and any
    // character beyond the BMP is refused.
    return c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph ||
           !c.isPrint();
}

// What the login dialog's fields refuse, plus blanks and control characters, which would split
// the client's command line.
bool IsRefusedInUser(QChar c)
{
    // Built once. '-' and '/' are in it, so a user such as "a-b" or "a/b" is refused.
    static const QString kRefused = QStringLiteral("&\"<>[]|-/'%@");
    // Any one test is enough. isSpace also catches Unicode blanks such as U+00A0, not only ' '.
    return c.isSpace() || IsControl(c) || kRefused.contains(c);
}

// A service may also be an Easy Connect string, which needs '-', '/', ':' and, around an IPv6
// address, brackets. Still refused: what would end the connect line's word or the client's
// argument, its substitution character '&', and what a shell would take.
bool IsRefusedInService(QChar c)
{
    // Next to the user's list, this one drops '-', '/', '[' and ']'. ':' is in neither.
    static const QString kRefused = QStringLiteral("&\"<>|'%@");
    return c.isSpace() || IsControl(c) || kRefused.contains(c);
}

// A net service name, or Easy Connect: [//]host[:port][/[service][:server][/instance]], the host
// a name or a bracketed IPv6 address.
bool IsServiceForm(const QString& service)
{
    // Compiled once, on the first call, through a lambda invoked in place.
    static const QRegularExpression form = [] {
        // One or more characters other than '/', ':' and brackets. It stands for the host,
        // service, server and instance parts.
        const QString name = QStringLiteral(R"([^/:\[\]]+)");
        // A host is a name or a bracketed run of hex digits, ':' and '.'. The %1 slot is wrapped
        // in (?:...), so this '|' stays inside the host.
        const QString host = name + QStringLiteral(R"(|\[[0-9A-Fa-f:.]+\])");
        // Anchored, so the whole string must match. "ORCL" passes as a bare host, which is how a
        // net service name gets through. "//dbhost:1521/ORCL" reads as "//", host, ":1521",
        // "/ORCL". "[::1]:1521/svc" takes the bracket form. "dbhost:abc" fails, since a port is
        // digits only and a name holds no ':'.
        return QRegularExpression(QRegularExpression::anchoredPattern(
            QStringLiteral("(?://)?(?:%1)(?::[0-9]+)?(?:/(?:%2)?(?::%2)?(?:/%2)?)?").arg(host, name)));
    }();
    // Refused characters were rejected before this, so no blank or control character ever reaches
    // the pattern.
    return form.match(service).hasMatch();
}

// Gives the refused character as the error message shows it, so the message itself never carries a
// raw control or an unseen blank.
QString Shown(QChar c)
{
    // Tab and the other controls are caught here first, so the blank branch below never sees them.
    if (IsControl(c))
        return QStringLiteral("控制字符");
    // Only non-ASCII blanks such as U+3000 get the word. A plain space is shown as itself.
    return c.isSpace() && c != QLatin1Char(' ') ? QStringLiteral("空白字符") : QString(c);
}

} // namespace

// Printed by CliRun::Exec for --help. Its options mirror the branches of Parse, and its exit codes
// the statuses CliRun returns, so a new option or status needs an entry here too.
QString CliOptions::Usage()
{
    return QStringLiteral(
        "用法: tolmarsh-run [选项] 文件夹列表\n"
        "\n"
        "依次用 sqlplus 执行文件夹列表下的全部脚本，与窗口中的“执行”相同：同样的脚本顺序、\n"
        "同样的错误判断（ORA-/SP2-/PLS- 错误、编译警告、退出码）和同样的运行日志（Logs/）。\n"
        "文件夹列表的写法与路径输入框相同：用 ';' 分隔，可用双引号。\n"
        "\n"
        "选项:\n"
        "  --account 用户@服务名   在该账户上执行；可重复，各账户依次执行全部脚本。服务名可以是\n"
        "                          网络服务名，也可以是 Easy Connect 写法 [//]主机[:端口]/服务名\n"
        "  --all-accounts          在已保存的每个账户上执行\n"
        "  --accounts-file 文件    从该文件读取已保存的账户（默认: 数据文件夹中的 set.xml）\n"
        "  --data-dir 文件夹       数据文件夹（set.xml、Temp/、Logs/、history.db 所在的文件夹）；\n"
        "                          默认取环境变量 TOLMARSH_DATA\n"
        "  --include 模式          只执行相对路径与模式相符的脚本；可重复，符合任意一个即可\n"
        "  --exclude 模式          不执行相对路径与模式相符的脚本；可重复\n"
        "  --parallel N            最多同时在 N 个账户上执行（每个账户内仍按顺序逐个执行）\n"
        "  --ignore-errors         脚本失败后继续执行（同“忽略”）；默认在第一个失败处停止（同“确定”）\n"
        "  --sort name             按文件名称排序（同点击“文件名称”列标题）\n"
        "  --list                  只按执行顺序列出脚本，每行一个，然后退出\n"
        "  --plan                  检查各账户能否登录，列出每个脚本在各账户上的状态（新、已执行、\n"
        "                          已修改、上次失败），不执行任何脚本\n"
        "  --skip-applied          跳过在该账户上已执行成功的脚本（内容已修改的脚本仍然拒绝执行）\n"
        "  --rerun                 全部执行，包括在该账户上已执行过或内容已修改的脚本\n"
        "  --allow-encoding-mismatch\n"
        "                          含非 ASCII 字符的脚本的编码与客户端字符集（取自 NLS_LANG）不符时\n"
        "                          仍然执行；默认拒绝该账户\n"
        "  --nls-lang 值           客户端使用的 NLS_LANG，例如 AMERICAN_AMERICA.AL32UTF8；默认沿用\n"
        "                          环境中的 NLS_LANG（未设置时客户端按 US7ASCII 读取脚本）\n"
        "  --invalid-objects 方式  执行后新出现的失效对象：fail 算作失败（默认），warn 只列出，\n"
        "                          off 不检查\n"
        "  --junit 文件            写出 JUnit XML 报告（每个账户一个 testsuite）\n"
        "  --quiet                 只输出失败的脚本和汇总\n"
        "  --verbose               另外输出每个脚本的客户端输出，以及每个账户的密码来源\n"
        "  --version               显示版本和所用的数据文件夹\n"
        "  -h, --help              显示本帮助\n"
        "\n"
        "--include 和 --exclude 的模式与脚本在所列文件夹之下的相对路径比较（用 / 分隔，区分大小写），\n"
        "须与整个相对路径相符：* 不跨越 /，** 可跨越 /（**/ 也可以代表没有文件夹），? 代表一个字符，\n"
        "[abc]、[a-z] 和 [!abc] 代表字符集，\\ 使其后的字符失去特殊含义。例如 --include '**/*.sql'\n"
        "--exclude 'old/**'。\n"
        "\n"
        "每个脚本的每次执行都记入数据文件夹中的执行历史 history.db。在某个账户上已执行成功过的脚本\n"
        "（按内容判断）或内容已修改的脚本，会使该账户在执行任何脚本之前被拒绝，除非使用\n"
        "--skip-applied 或 --rerun；编码与客户端字符集不符的脚本同样使该账户被拒绝。每个账户在执行\n"
        "第一个脚本之前和全部执行之后查询失效对象（user_objects），执行后新出现的失效对象列在汇总中；\n"
        "执行前就已失效的对象只作说明。\n"
        "\n"
        "密码依次取自：环境变量 TOLMARSH_PASSWORD_<用户名>_<服务名>（大写，字母和数字以外的字符\n"
        "写作 _，例如 TOLMARSH_PASSWORD_SCOTT_ORCL）、环境变量 TOLMARSH_PASSWORD、已保存的账户\n"
        "文件、终端提示（不回显）。密码不能写在命令行上；客户端看不到这些环境变量。\n"
        "\n"
        "退出码:\n"
        "  0    全部成功（--skip-applied 跳过的脚本不算失败）；--plan 列出了全部状态\n"
        "  1    有脚本失败或因失败未执行，或执行后出现了新的失效对象\n"
        "  2    用法错误、没有脚本、账户未知或登录被拒绝、密码不能使用、找不到客户端程序、\n"
        "       JUnit 报告无法写入、脚本已执行过或内容已修改、脚本编码与客户端字符集不符\n"
        "  129  收到 SIGHUP 后结束\n"
        "  130  收到 SIGINT（Ctrl+C）后结束\n"
        "  143  收到 SIGTERM 后结束\n"
        "\n"
        "被中断时仍会写完运行日志和 JUnit 报告。\n");
}

bool CliOptions::SplitAccount(const QString& text, QString& user, QString& server, QString& error)
{
    // The first '@' splits. "a@b@c" gives user "a" and service "b@c", which then fails because '@'
    // is refused in a service.
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    // at is -1 with no '@' and 0 for "@orcl", and "scott@" puts it at the end. All three are
    // refused before anything is written to user or server.
    if (at <= 0 || at == text.size() - 1) {
        error = QStringLiteral("账户“%1”的格式不对，应为 用户名@服务名").arg(text);
        return false;
    }
    // After a later failure, user and server keep the split parts.
    user = text.left(at);
    server = text.mid(at + 1);
    // The user is checked before the service, so the message names the first bad character of the
    // user.
    for (const QChar c : user) {
        if (IsRefusedInUser(c)) {
            error = QStringLiteral("账户“%1”的用户名含有不允许的字符“%2”").arg(text, Shown(c));
            return false;
        }
    }
    for (const QChar c : server) {
        if (IsRefusedInService(c)) {
            error = QStringLiteral("账户“%1”的服务名含有不允许的字符“%2”").arg(text, Shown(c));
            return false;
        }
    }
    // Comes after the character checks, so a single bad character gets the more precise message.
    if (!IsServiceForm(server)) {
        error = QStringLiteral("账户“%1”的服务名“%2”既不是网络服务名，也不是 Easy Connect 写法"
                               "（[//]主机[:端口][/服务名][:服务器类型][/实例名]）")
                    .arg(text, server);
        return false;
    }
    return true;
}

bool CliOptions::Parse(const QStringList& arguments, CliOptions& options, QString& error)
{
    // A null variable and an empty one are treated alike, since only a non-empty value is used.
    return Parse(arguments, qEnvironmentVariable("TOLMARSH_DATA"), options, error);
}

bool CliOptions::Parse(const QStringList& arguments, const QString& environmentDataDir, CliOptions& options,
                       QString& error)
{
    // Reset first, so nothing from an earlier parse survives. On failure, options may hold what
    // was read before the error.
    options = CliOptions();
    QStringList folders;
    bool optionsEnded = false;
    bool quiet = false;
    bool verbose = false;
    bool skipApplied = false;
    bool rerun = false;
    bool dataDirGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // After "--", any word not starting with '-', and a lone "-" become folders, in the order
        // given.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            folders << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = arg;
        QString value;
        bool hasValue = false;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        // Only long options may carry "=value". "-h=1" stays whole and is reported as an unknown
        // option. "--junit=" sets hasValue with an empty value.
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            hasValue = true;
        }
        // Takes the next argument even when it starts with '-': "--account --list" tries "--list"
        // as an account. ++i makes the outer loop skip the word taken.
        const auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("选项 %1 需要一个值").arg(name);
                return false;
            }
            value = arguments.at(++i);
            return true;
        };
        // Any inline value on a flag is an error, even an empty one as in "--list=".
        const auto noValue = [&]() -> bool {
            if (hasValue)
                error = QStringLiteral("选项 %1 不带值").arg(name);
            return !hasValue;
        };
        // A value that names something: an empty one is a slip, not a choice.
        const auto takeName = [&](const QString& what) -> bool {
            if (!takeValue())
                return false;
            if (value.isEmpty()) {
                error = QStringLiteral("选项 %1 的%2为空").arg(name, what);
                return false;
            }
            return true;
        };
        const auto takePattern = [&](QStringList& patterns) -> bool {
            if (!takeValue())
                return false;
            // A non-empty refusal means the pattern is rejected. Only accepted patterns are
            // appended.
            const QString refusal = PathFilter::PatternRefusal(value);
            if (!refusal.isEmpty()) {
                error = QStringLiteral("%1 的模式“%2”不能使用：%3").arg(name, value, refusal);
                return false;
            }
            patterns << value;
            return true;
        };

        // A flag given twice is just set again. A repeated value option keeps the last value, but
        // --account, --include and --exclude accumulate.
        if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            if (!noValue())
                return false;
            options.help = true;
        } else if (name == QLatin1String("--version")) {
            if (!noValue())
                return false;
            options.version = true;
        } else if (name == QLatin1String("--account")) {
            if (!takeValue())
                return false;
            QString user;
            QString server;
            // Called only to validate. The parts are dropped and the text is stored as typed,
            // duplicates included.
            if (!SplitAccount(value, user, server, error))
                return false;
            options.accounts << value;
        } else if (name == QLatin1String("--all-accounts")) {
            if (!noValue())
                return false;
            options.allAccounts = true;
        } else if (name == QLatin1String("--accounts-file")) {
            if (!takeName(QStringLiteral("文件名")))
                return false;
            options.accountsFile = value;
        } else if (name == QLatin1String("--data-dir")) {
            if (!takeName(QStringLiteral("文件夹")))
                return false;
            options.dataDir = value;
            dataDirGiven = true;
        } else if (name == QLatin1String("--include")) {
            if (!takePattern(options.includes))
                return false;
        } else if (name == QLatin1String("--exclude")) {
            if (!takePattern(options.excludes))
                return false;
        } else if (name == QLatin1String("--parallel")) {
            if (!takeValue())
                return false;
            bool ok = false;
            const int n = value.toInt(&ok);
            // 1 to kMaxParallel, 64. "0", "65" and non-numbers are all refused.
            if (!ok || n < 1 || n > kMaxParallel) {
                error = QStringLiteral("--parallel 的值“%1”无效，应为 1 到 %2 之间的整数")
                            .arg(value)
                            .arg(kMaxParallel);
                return false;
            }
            options.parallel = n;
        } else if (name == QLatin1String("--ignore-errors")) {
            if (!noValue())
                return false;
            options.ignoreErrors = true;
        } else if (name == QLatin1String("--sort")) {
            if (!takeValue())
                return false;
            if (value != QLatin1String("name")) {
                error = QStringLiteral("--sort 只支持 name（按文件名称排序），而不是“%1”").arg(value);
                return false;
            }
            options.sortByName = true;
        } else if (name == QLatin1String("--list")) {
            if (!noValue())
                return false;
            options.list = true;
        } else if (name == QLatin1String("--plan")) {
            if (!noValue())
                return false;
            options.plan = true;
        } else if (name == QLatin1String("--skip-applied")) {
            if (!noValue())
                return false;
            // Held in locals until after the loop, so the order of --skip-applied and --rerun
            // makes no difference to the clash check.
            skipApplied = true;
        } else if (name == QLatin1String("--rerun")) {
            if (!noValue())
                return false;
            rerun = true;
        } else if (name == QLatin1String("--allow-encoding-mismatch")) {
            if (!noValue())
                return false;
            options.allowEncodingMismatch = true;
        } else if (name == QLatin1String("--nls-lang")) {
            if (!takeName(QStringLiteral("值")))
                return false;
            // Only control characters are refused. The value goes into the environment, not onto a
            // command line.
            for (const QChar c : value) {
                if (IsControl(c)) {
                    error = QStringLiteral("--nls-lang 的值含有控制字符");
                    return false;
                }
            }
            // Never empty here, because takeName refuses that. nlsLang stays null unless the
            // option is given, which keeps its null and set states apart.
            options.nlsLang = value;
        } else if (name == QLatin1String("--invalid-objects")) {
            if (!takeValue())
                return false;
            if (value == QLatin1String("fail")) {
                options.invalidObjects = InvalidObjects::Fail;
            } else if (value == QLatin1String("warn")) {
                options.invalidObjects = InvalidObjects::Warn;
            } else if (value == QLatin1String("off")) {
                options.invalidObjects = InvalidObjects::Off;
            } else {
                error = QStringLiteral("--invalid-objects 的值“%1”无效，应为 fail、warn 或 off").arg(value);
                return false;
            }
        } else if (name == QLatin1String("--junit")) {
            if (!takeName(QStringLiteral("文件名")))
                return false;
            options.junitFile = value;
        } else if (name == QLatin1String("--quiet")) {
            if (!noValue())
                return false;
            quiet = true;
        } else if (name == QLatin1String("--verbose")) {
            if (!noValue())
                return false;
            verbose = true;
        } else if (name == QLatin1String("--password") || name == QLatin1String("-p")) {
            error = QStringLiteral("密码不能写在命令行上（其他用户可以看到）：请设置环境变量 "
                                   "TOLMARSH_PASSWORD_<用户名>_<服务名> 或 TOLMARSH_PASSWORD，"
                                   "或保存在账户文件中，或在终端提示时输入");
            return false;
        } else {
            // name is the part before any '=', so an inline value never appears in the message.
            error = QStringLiteral("未知选项：%1").arg(name);
            return false;
        }
    }
    // Before the early ends: --version names the data folder too.
    if (!dataDirGiven && !environmentDataDir.isEmpty()) {
        // Applies only when --data-dir is absent and the variable is non-empty.
        options.dataDir = environmentDataDir;
        options.dataDirFromEnvironment = true;
    }
    // Returns before the clash checks, so "--help --quiet --verbose" still succeeds.
    if (options.help || options.version)
        return true;

    if (quiet && verbose) {
        error = QStringLiteral("--quiet 与 --verbose 不能同时使用");
        return false;
    }
    options.verbosity = quiet ? Verbosity::Quiet : verbose ? Verbosity::Verbose : Verbosity::Normal;
    if (skipApplied && rerun) {
        error = QStringLiteral("--skip-applied 与 --rerun 不能同时使用");
        return false;
    }
    options.appliedFiles = skipApplied ? AppliedFiles::Skip
                           : rerun     ? AppliedFiles::Rerun
                                       : AppliedFiles::Refuse;

    // "a" "b" becomes "a;b". A single argument may already hold a ';' list.
    options.folderList = folders.join(QLatin1Char(';'));
    // A list of blanks counts as none, so an argument of only spaces is refused.
    if (options.folderList.trimmed().isEmpty()) {
        error = QStringLiteral("没有指定脚本文件夹");
        return false;
    }
    // --list needs no account, so even --account together with --all-accounts passes for it.
    if (options.list)
        return true;
    if (options.allAccounts && !options.accounts.isEmpty()) {
        error = QStringLiteral("--account 与 --all-accounts 不能同时使用");
        return false;
    }
    // With neither option given, the run has no account to use.
    if (!options.allAccounts && options.accounts.isEmpty()) {
        error = QStringLiteral("没有指定账户：请用 --account 用户名@服务名 或 --all-accounts");
        return false;
    }
    return true;
}
