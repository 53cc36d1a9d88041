// The folders under src/ use each other in one direction only: an include from one folder into
// another is an arrow, the arrows never close a circle, and every arrow runs down the layers the
// README's diagram draws.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// folder -> folder it includes from -> one file that does it (for the message)
using Graph = QMap<QString, QMap<QString, QString>>;

// Walks every .h and .cpp under srcRoot, subfolders included, and names each file's folder by the
// first part of its path relative to srcRoot. An include becomes an arrow only when it names
// another top-level folder that exists under the root, and each arrow keeps only the first file
// met that makes it.
Graph IncludeGraph(const QString& srcRoot)
{
    // Only quoted includes whose path starts with a folder and a slash match, with spaces allowed
    // around '#', as in `  #  include "c/C.h"`, which captures c. Angle-bracket includes don't
    // match, and neither does a line starting with "//", because only spaces may come before the
    // '#'.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([A-Za-z0-9_]+)/"));
    const QDir root(srcRoot);
    Graph graph;
    QDirIterator it(srcRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        const QString folder = relative.section(QLatin1Char('/'), 0, 0);
        // section() returns the whole string when there is no slash, so "Main.cpp" equals its own
        // folder and is skipped.
        if (folder == relative)
            continue; // a file directly in src/
        // Inserts an empty map, so a folder whose files include nothing is still a node;
        // AgainstTheLayers then reports it if the diagram lacks it, and the graph's size counts
        // it.
        graph[folder];
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const QRegularExpressionMatch m = include.match(line);
            if (!m.hasMatch())
                continue;
            const QString target = m.captured(1);
            // A folder including its own headers makes no arrow, and a quoted path whose first
            // part isn't there under the root, such as a system-style "QtCore/...", makes none
            // either.
            if (target != folder && root.exists(target) && !graph[folder].contains(target))
                graph[folder][target] = relative;
        }
    }
    return graph;
}

// The first circle found, as "a -> b (file) -> a"; empty when there is none.
QString FindCycle(const Graph& graph)
{
    QMap<QString, int> state; // 0 new, 1 on the path, 2 done
    QStringList path;
    QString cycle;
    // A std::function so the lambda can call itself; it returns true only once a circle is written
    // into cycle, which unwinds every open call.
    std::function<bool(const QString&)> visit = [&](const QString& node) {
        state[node] = 1;
        path << node;
        for (auto edge = graph.value(node).cbegin(); edge != graph.value(node).cend(); ++edge) {
            const QString& next = edge.key();
            // A neighbour still on the path means the walk has come back round.
            if (state.value(next) == 1) {
                // For path [a, b, c] and arrow c -> a this gives [a, b, c, a], joined as "a -> b
                // (a/A.h); b -> c (b/B.cpp); c -> a (c/C.h)".
                const QStringList loop = path.mid(path.indexOf(next)) << next;
                QStringList steps;
                for (int i = 0; i + 1 < loop.size(); ++i)
                    steps << QStringLiteral("%1 -> %2 (%3)")
                                 .arg(loop[i], loop[i + 1], graph.value(loop[i]).value(loop[i + 1]));
                cycle = steps.join(QStringLiteral("; "));
                return true;
            }
            if (state.value(next) == 0 && visit(next))
                return true;
        }
        // A node whose arrows lead to no circle is popped and marked done, so later starts never
        // walk it again.
        path.removeLast();
        state[node] = 2;
        return false;
    };
    // Starts from each folder in the map's sorted key order and returns the first circle found.
    for (auto it = graph.cbegin(); it != graph.cend(); ++it) {
        if (state.value(it.key()) == 0 && visit(it.key()))
            return cycle;
    }
    return {};
}

// The layers of the README's diagram, top first: the indented block under "### Layers", one line
// per layer, the layer's folders before the first run of two blanks, separated by commas.
QList<QStringList> LayersOf(const QString& readme)
{
    QList<QStringList> layers;
    bool inSection = false;
    for (const QString& line : readme.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("#"))) {
            // A heading after collected layers ends the section; a heading before any resets
            // inSection, so only "### Layers" switches it on.
            if (inSection && !layers.isEmpty())
                break;
            inSection = line.trimmed() == QLatin1String("### Layers");
            continue;
        }
        if (!inSection)
            continue;
        // Unindented lines before the first layer, such as prose or blanks, are skipped; once a
        // layer is read, the first such line, usually a blank, ends the block.
        if (!line.startsWith(QLatin1String("    "))) {
            if (!layers.isEmpty())
                break; // the block is over
            continue;
        }
        // Trimming allows deeper indents; "top, side        what is on top" gives "top, side",
        // then {"top", "side"}.
        const QString names = line.trimmed().section(QStringLiteral("  "), 0, 0);
        QStringList layer;
        for (const QString& name : names.split(QLatin1Char(',')))
            layer << name.trimmed();
        layers << layer;
    }
    return layers;
}

// Every arrow that does not run down the layers, as "a -> b (file)"; a folder the diagram does
// not name is one too.
QStringList AgainstTheLayers(const Graph& graph, const QList<QStringList>& layers)
{
    // Rank 0 is the top layer.
    QMap<QString, int> rank;
    for (int i = 0; i < layers.size(); ++i) {
        for (const QString& name : layers[i])
            rank[name] = i;
    }
    QStringList wrong;
    for (auto node = graph.cbegin(); node != graph.cend(); ++node) {
        if (!rank.contains(node.key())) {
            wrong << node.key() + QStringLiteral(" is in no layer");
            continue;
        }
        for (auto edge = node->cbegin(); edge != node->cend(); ++edge) {
            // An arrow is allowed only into a strictly lower layer. With layers {a}, {b, c}, {d},
            // d (2) -> b (1) and c (1) -> b (1) both fail.
            if (!rank.contains(edge.key()) || rank[edge.key()] <= rank[node.key()])
                wrong << QStringLiteral("%1 -> %2 (%3)").arg(node.key(), edge.key(), edge.value());
        }
    }
    return wrong;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty string, which LayersOf turns into no layers.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void Write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed QVERIFY here returns from Write only; QTest still records the failure.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    // b/B.h never exists, yet the folder b does, so the arrow counts; c/C.cpp's include is only a
    // comment, so the circle appears only once c/C.h includes a.
    void checkerSeesACircleThroughThreeFolders()
    {
        QTemporaryDir dir;
        Write(dir.filePath(QStringLiteral("a/A.h")), "#include \"b/B.h\"\n");
        Write(dir.filePath(QStringLiteral("b/B.cpp")), "#include \"b/B.h\"\n  #  include \"c/C.h\"\n");
        Write(dir.filePath(QStringLiteral("c/C.cpp")), "// #include \"a/A.h\" is only a comment\n");
        QVERIFY(FindCycle(IncludeGraph(dir.path())).isEmpty());
        Write(dir.filePath(QStringLiteral("c/C.h")), "#include \"a/A.h\"\n");
        const QString cycle = FindCycle(IncludeGraph(dir.path()));
        QVERIFY2(cycle.contains(QStringLiteral("c -> a (c/C.h)")), qPrintable(cycle));
    }

    void diagramIsReadLayerByLayer()
    {
        // "Some words." comes before the block and is skipped; the blank after "ground, base" ends
        // it, so "    not a layer" is never read.
        const QString readme = QStringLiteral("# Tool\n\n### Layers\n\nSome words.\n\n"
                                              "    top, side        what is on top\n"
                                              "      middle         below it\n"
                                              "        ground, base   at the bottom\n\n"
                                              "A folder may include ...\n\n    not a layer\n## Tests\n");
        QCOMPARE(LayersOf(readme), (QList<QStringList>{{"top", "side"}, {"middle"}, {"ground", "base"}}));
    }

    void checkerSeesAnArrowRunningBackUp()
    {
        const QList<QStringList> layers{{"a"}, {"b", "c"}, {"d"}};
        QTemporaryDir dir;
        Write(dir.filePath(QStringLiteral("a/A.h")), "#include \"b/B.h\"\n#include \"d/D.h\"\n");
        Write(dir.filePath(QStringLiteral("b/B.cpp")), "#include \"d/D.h\"\n");
        Write(dir.filePath(QStringLiteral("c/C.cpp")), "\n");
        Write(dir.filePath(QStringLiteral("d/D.cpp")), "\n");
        // a -> b, a -> d and b -> d all run down, so nothing is reported.
        QCOMPARE(AgainstTheLayers(IncludeGraph(dir.path()), layers), QStringList());
        // Up a layer, and between two folders of one layer.
        Write(dir.filePath(QStringLiteral("d/D.h")), "#include \"b/B.h\"\n");
        Write(dir.filePath(QStringLiteral("c/C.h")), "#include \"b/B.h\"\n");
        // e includes nothing, yet it is still a node and is not in the diagram.
        Write(dir.filePath(QStringLiteral("e/E.h")), "\n");
        QCOMPARE(AgainstTheLayers(IncludeGraph(dir.path()), layers),
                 (QStringList{"c -> b (c/C.h)", "d -> b (d/D.h)", "e is in no layer"}));
    }

    void sourceFoldersFollowTheReadmesLayers()
    {
        const QList<QStringList> layers =
            LayersOf(ReadText(QStringLiteral(TOLMARSH_SOURCE_DIR "/README.md")));
        // Without this, a README whose section isn't found would give a list calling every folder
        // "in no layer".
        QVERIFY2(layers.size() > 3, "the README draws no layers");
        const QStringList wrong =
            AgainstTheLayers(IncludeGraph(QStringLiteral(TOLMARSH_SOURCE_DIR "/src")), layers);
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QStringLiteral("includes against the layers: ") + wrong.join("; ")));
    }

    void sourceFoldersFormNoCircle()
    {
        const Graph graph = IncludeGraph(QStringLiteral(TOLMARSH_SOURCE_DIR "/src"));
        // A wrong source path would give an empty graph, which trivially has no circle.
        QVERIFY(graph.size() > 3);
        const QString cycle = FindCycle(graph);
        QVERIFY2(cycle.isEmpty(), qPrintable(QStringLiteral("includes go round in a circle: ") + cycle));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
