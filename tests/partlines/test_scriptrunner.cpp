// Tests of the script runner: runs, variables, error texts, limits, bad input, threads.
#include "partlines/scriptrunner.h"
#include "foundation/workerpool.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"
#include "platform/seams.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>

namespace {

TVariant Body(const QString& code, const QStringList& names = {}, const std::vector<TVariant>& values = {},
              QString* error = nullptr, QChar lineBreak = QChar())
{
    // No script here yields -999, so a run that leaves the result untouched shows up as neither
    // empty nor a computed value.
    TVariant result = TVariant::Integer(-999);
    RunScriptWithVariables(code, names, result, lineBreak, values, error);
    return result;
}

TVariant Block(const QString& code, QString* error = nullptr, const TScriptLimits& limits = TScriptLimits())
{
    TVariant result = TVariant::Integer(-999);
    RunScriptBlock(code, {}, result, {}, error, limits);
    return result;
}

// The first line of an error text.
QString ErrorLine(const QString& error)
{
    // An error text is the message, a CRLF, and then the code that was run. Most checks compare
    // the message alone.
    return error.section(QStringLiteral("\r\n"), 0, 0);
}

}  // namespace

TEST(ScriptRunner, TableOfRuns)
{
    struct Case {
        QString code;
        QStringList names;
        std::vector<TVariant> values;
        QString expected;    // the result's text
        // Separates an empty result from one whose text is merely "". Null + 1 gives Null, which
        // has the text "" but is not empty; an empty script or a failed one leaves the result
        // empty.
        bool unassigned = false;
    };
    // Inside a function both Result and the function's own name take the return value, while the
    // name followed by arguments is a recursive call. Fact(10) is 10! = 3628800.
    const QString fact = QStringLiteral(
        "function Fact(n: Integer): Integer;\r\nbegin\r\n  if n <= 1 then Result := 1 else Fact := n * Fact(n - 1);\r\n"
        "end;\r\nbegin\r\n  Result := Fact(10);\r\nend.");
    // Some expectations need working out. Round goes to the even neighbour, so Round(2.5) +
    // Round(3.5) + Trunc(-1.7) is 2 + 4 - 1 = 5. $1F + 1E2 is 31 + 100. UpperCase changes only a
    // to z, so 'äb' becomes 'äB'. The text "12,5" counts as a number because the decimal separator
    // is a comma. In the while loop, continue skips the break until Result is 5.
    const std::vector<Case> cases = {
        {"Result := N0 + 1", {"N0"}, {TVariant::Integer(41)}, "42"},
        {"Result := N0", {"N0"}, {}, "0"},                                  // a name without value is 0
        {"Result := OrgPrice * 0.5", {"OrgPrice"}, {TVariant::UString("12,5")}, "6,25"},
        {"Result := 'a' + N0", {"N0"}, {TVariant::UString("b")}, "ab"},
        {"Result := Format('%s: %.2f', ['a', 1.5])", {}, {}, "a: 1,50"},
        {"case 7 of 1, 2: Result := 'x'; 5..9: Result := 'mid' else Result := 'else' end", {}, {}, "mid"},
        {"case 'b' of 'a': Result := 1; 'b', 'c': Result := 2; end", {}, {}, "2"},
        {"Result := ''; for N0 := 3 downto 1 do Result := Result + IntToStr(N0)", {"N0"}, {TVariant::Integer(0)},
         "321"},
        {"N0 := 0; repeat N0 := N0 + 2 until N0 > 7; Result := N0", {"N0"}, {TVariant::Integer(0)}, "8"},
        {"try Result := StrToInt('x'); except Result := ExceptionMessage; end", {}, {},
         "'x' ist kein gültiger Integerwert"},
        {"try Result := 1; finally Result := Result + 1; end", {}, {}, "2"},
        {"Result := 0; while True do begin Result := Result + 1; if Result < 5 then continue; break; end", {}, {},
         "5"},
        {"Result := 3 in [1, 2..4]", {}, {}, "True"},
        {"Result := (1 > 2) or (1 div 1 = 1)", {}, {}, "True"},
        {"Result := False and (1 div 0 = 1)", {}, {}, "False"},             // short-circuit
        {"Result := 7 / 2", {}, {}, "3,5"},
        {"Result := 'a'#13#10'b' + #$41", {}, {}, "a\r\nbA"},
        {"Result := 'It''s'", {}, {}, "It's"},
        {"Result := $1F + 1E2", {}, {}, "131"},
        {"Result := Null + 1", {}, {}, ""},
        {"Result := StringReplace('aAa', 'a', 'x', [rfReplaceAll, rfIgnoreCase])", {}, {}, "xxx"},
        {"Result := Copy('Hallo', 2, 3) + IntToStr(Pos('l', 'Hallo')) + UpperCase('äb')", {}, {}, "all3äB"},
        {"Result := Round(2.5) + Round(3.5) + Trunc(-1.7)", {}, {}, "5"},
        {"Result := FormatFloat('#,##0.00', 1234.5)", {}, {}, "1.234,50"},
        {"Result := DayOfWeek(EncodeDate(2024, 1, 7))", {}, {}, "1"},          // a Sunday
        {"{ comment } (* more *) // line\r\nResult := 1", {}, {}, "1"},
        {"", {}, {}, "", true},                                             // nothing run
        {"x := 1", {}, {}, "", true},                                       // a failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        QString error;
        // The error text is passed along so that a case which fails unexpectedly reports the
        // script's own message.
        TVariant r = Body(c.code, c.names, c.values, &error);
        EXPECT_EQ(r.IsEmpty(), c.unassigned) << error.toStdString();
        // Comparing texts lets one table cover numbers, strings and booleans, but it does not
        // check the type of the result.
        EXPECT_EQ(r.AsString(), c.expected) << error.toStdString();
    }
    QString error;
    EXPECT_EQ(Block(fact, &error).AsInteger(), 3628800) << error.toStdString();
    // A var parameter writes back to the caller's variable: a is 21, Twice sets v to 21 * 2, and a
    // then reads 42.
    const QString byRef = QStringLiteral(
        "procedure Twice(var v: Integer; const k: Integer);\r\nbegin v := v * k; end;\r\n"
        "var a: Integer;\r\nbegin a := 21; Twice(a, 2); Result := a; end.");
    EXPECT_EQ(Block(byRef, &error).AsInteger(), 42) << error.toStdString();
    // The character given as line break stands for a line end in the code, so '|' splits this into
    // two statements, and the second adds 1 to the first one's result.
    EXPECT_EQ(Body(QStringLiteral("Result := 1;|Result := Result + 1"), {}, {}, &error, QLatin1Char('|')).AsInteger(),
              2)
        << error.toStdString();
}

// Checks what AddVariable stores for a type name and a value, then how the stored type acts on
// assignments in a script.
TEST(ScriptRunner, AddVariableByType)
{
    // With added false the variable must be left out altogether, and stored is then not looked at.
    struct Case { const char* type; TVariant value; bool force; TVariant stored; bool added; };
    // Type names ignore case. For a boolean the text "2" counts as true and "x" as false. Null is
    // kept only when force is set; without it no variable is added. An empty text for a double and
    // an unassigned tdate both become 0, but an empty string stays an empty string.
    const Case cases[] = {
        {"boolean", TVariant::UString("2"), false, TVariant::Boolean(true), true},
        {"Boolean", TVariant::UString("x"), false, TVariant::Boolean(false), true},
        {"boolean", TVariant::Null(), true, TVariant::Null(), true},
        {"boolean", TVariant::Null(), false, TVariant(), false},
        {"boolean", TVariant::Boolean(true), false, TVariant::Boolean(true), true},
        {"double", TVariant::UString(""), false, TVariant::Integer(0), true},
        {"tdate", TVariant(), false, TVariant::Integer(0), true},
        {"string", TVariant::UString(""), false, TVariant::UString(""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TFillData fill;
        fill.AddVariable(QStringLiteral("V"), QString::fromLatin1(c.type), c.force, c.value);
        // This has to be an ASSERT, because the next check reads Variables[0] and would go past
        // the end of an empty list.
        ASSERT_EQ(fill.Variables.size(), c.added ? 1u : 0u);
        if (c.added)
            EXPECT_EQ(fill.Variables[0].Value, c.stored);
    }
    TFillData fill;
    fill.AddVariable(QStringLiteral("Name"), QStringLiteral("string"), false, TVariant::UString("a"));
    // Names are compared without case, so NAME replaces Name. The list keeps one entry, which
    // takes both the new type and the new value.
    fill.AddVariable(QStringLiteral("NAME"), QStringLiteral("integer"), false, TVariant::Integer(5));
    ASSERT_EQ(fill.Variables.size(), 1u);
    EXPECT_EQ(fill.Variables[0].TypeName, QStringLiteral("integer"));
    EXPECT_EQ(fill.Variables[0].Value, TVariant::Integer(5));

    // Declared types convert on assignment; an unknown type name is Variant.
    fill.AddVariable(QStringLiteral("Result"), QStringLiteral("Variant"), true, TVariant());
    fill.AddVariable(QStringLiteral("W"), QStringLiteral("TSomething"), true, TVariant());
    // Name is an integer by now, so assigning '7,6' reads the comma as decimal separator and
    // rounds to 8. W accepts the text 'x' as it is, and joining the two gives "8x".
    TScript script(QStringLiteral("begin Name := '7,6'; W := 'x'; Result := IntToStr(Name) + W; end."), fill);
    ASSERT_TRUE(script.Execute()) << fill.ErrorText.toStdString();
    EXPECT_EQ(script.Result().AsString(), QStringLiteral("8x"));
}

// Pins down wording and position of the messages. Errors found while reading the code start with
// "Zeile", those raised during the run with "Laufzeitfehler in Zeile".
TEST(ScriptRunner, ErrorTextsExactly)
{
    QString error;
    EXPECT_TRUE(Body(QStringLiteral("Result := 1 +"), {}, {}, &error).IsEmpty());
    EXPECT_EQ(error, QStringLiteral("Zeile 3, Spalte 1: Ausdruck erwartet, 'end' gefunden\r\n"
                                    "Code: begin\r\nResult := 1 +\r\nend."));
    struct Case { const char* body; const char* line; };
    // Columns count from 1 and point at the token at fault. In "Result := 1 div 0" that is the
    // operator: the 1 is in column 11 and div starts in column 13. A wrong call is reported at the
    // function name, and an unclosed string or comment at the place where it opens. Integer
    // overflow is an error and does not wrap round.
    const Case cases[] = {
        {"Result := 1 div 0", "Laufzeitfehler in Zeile 2, Spalte 13: Division durch Null"},
        {"x := 1", "Zeile 2, Spalte 1: Unbekannter Bezeichner 'x'"},
        {"Result := 1;\r\nResult := 'abc", "Zeile 3, Spalte 11: Zeichenkette nicht abgeschlossen"},
        {"Result := 1 { open", "Zeile 2, Spalte 13: Kommentar nicht abgeschlossen"},
        {"Result := 1 ? 2", "Zeile 2, Spalte 13: Ungültiges Zeichen '?'"},
        {"Result := Copy('a')", "Zeile 2, Spalte 11: Falsche Anzahl von Parametern für 'Copy'"},
        {"True := 1", "Zeile 2, Spalte 1: Zuweisung an 'True' nicht möglich"},
        {"Result := 1 1", "Zeile 2, Spalte 13: ';' erwartet, '1' gefunden"},
        {"Result := (1", "Zeile 3, Spalte 1: ')' erwartet, 'end' gefunden"},
        {"Result := StrToFloat('1x')", "Laufzeitfehler in Zeile 2, Spalte 11: '1x' ist kein gültiger Gleitkommawert"},
        {"Result := 'ab' * 2", "Laufzeitfehler in Zeile 2, Spalte 16: Variante des Typs (String) konnte nicht in "
                               "Typ (Double) konvertiert werden"},
        {"Result := 9223372036854775807 + 1", "Laufzeitfehler in Zeile 2, Spalte 31: Ganzzahlüberlauf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Body(QString::fromUtf8(c.body), {}, {}, &error);
        EXPECT_EQ(ErrorLine(error), QString::fromUtf8(c.line));
    }
    struct BlockCase { const char* code; const char* line; };
    // String indexes start at 1, so s[3] on 'ab' and s[4] on 'abc' are one past the end. The write
    // is reported at the start of its target, column 33, but the read at its bracket, column 45.
    // Code that ends too early is reported one column after its last character, here 18 after 17
    // characters.
    const BlockCase blocks[] = {
        {"var a: Integer; a: String; begin end.", "Zeile 1, Spalte 17: Bezeichner 'a' ist bereits deklariert"},
        {"var a: TStringList; begin end.", "Zeile 1, Spalte 8: Unbekannter Typ 'TStringList'"},
        {"var s: String; begin s := 'ab'; s[3] := 'x'; end.",
         "Laufzeitfehler in Zeile 1, Spalte 33: Index 3 außerhalb des gültigen Bereichs"},
        {"var s: String; begin s := 'abc'; Result := s[4]; end.",
         "Laufzeitfehler in Zeile 1, Spalte 45: Index 4 außerhalb des gültigen Bereichs"},
        {"begin Result := 1; end. x", "Zeile 1, Spalte 25: 'Ende des Skripts' erwartet, 'x' gefunden"},
        {"begin Result := 1", "Zeile 1, Spalte 18: 'end' erwartet, 'Ende des Skripts' gefunden"},
        {"procedure P; begin end; begin Result := P; end.", "Zeile 1, Spalte 41: Ausdruck erwartet, 'P' gefunden"},
    };
    for (const BlockCase& c : blocks) {
        SCOPED_TRACE(c.code);
        Block(QString::fromUtf8(c.code), &error);
        EXPECT_EQ(ErrorLine(error), QString::fromUtf8(c.line));
    }
}

// A limit must end the whole run. If except could catch it, a script could carry on after its
// budget is used up.
TEST(ScriptRunner, LimitsEndTheRunPastExcept)
{
    QString error;
    // The loop body is empty, so the loop itself has to count as steps for this run to end.
    EXPECT_TRUE(Body(QStringLiteral("while True do ;"), {}, {}, &error).IsEmpty());
    EXPECT_TRUE(ErrorLine(error).endsWith(QStringLiteral("Schrittgrenze von 10000000 Schritten erreicht")))
        << error.toStdString();

    // Were the except branch to run, the script would finish with 1 and there would be no limit
    // message to find.
    Body(QStringLiteral("try while True do ; except Result := 1; end"), {}, {}, &error);
    EXPECT_TRUE(ErrorLine(error).contains(QStringLiteral("Schrittgrenze"))) << error.toStdString();

    {
        std::atomic<qint64> now{0};
        // Each clock reading moves the time on by 5 ms, so the 2000 ms are used up after some 400
        // readings. The test need not wait, and the time limit is met before the step limit.
        SetTickHook([&] { return now += 5; });
        Body(QStringLiteral("while True do ;"), {}, {}, &error);
        // The hook refers to the local counter, so it must be taken out before this scope ends.
        SetTickHook({});
        EXPECT_TRUE(ErrorLine(error).endsWith(QStringLiteral("Zeitgrenze von 2000 ms erreicht"))) << error.toStdString();
    }

    // The string doubles on every pass, from 2 to 4 to 8 characters, so memory runs out after a
    // few dozen passes, long before the step limit.
    Body(QStringLiteral("Result := 'ab'; while True do Result := Result + Result"), {}, {}, &error);
    EXPECT_TRUE(ErrorLine(error).endsWith(QStringLiteral("Speichergrenze des Skripts überschritten")));
    // Here no single string grows. Seventeen variables each hold the same million characters, and
    // assigned copies count towards the limit, 17 million characters in sum.
    Block(QStringLiteral("var a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q: String;\r\n"
                         "begin a := StringOfChar('x', 1000000); b := a; c := a; d := a; e := a; f := a; g := a;"
                         " h := a; i := a; j := a; k := a; l := a; m := a; n := a; o := a; p := a; q := a; end."),
          &error);
    EXPECT_TRUE(ErrorLine(error).endsWith(QStringLiteral("Speichergrenze des Skripts überschritten")));

    // Endless recursion is stopped by a depth limit, and the except around the call does not catch
    // that either.
    Block(QStringLiteral("procedure P; begin P; end; begin try P; except end; end."), &error);
    EXPECT_TRUE(ErrorLine(error).endsWith(QStringLiteral("Rekursion zu tief"))) << error.toStdString();

    // The next three scripts are nested in the source itself, so the depth has to be limited while
    // parsing, before anything runs.
    const QString nested = QString(100000, QLatin1Char('(')) + QLatin1Char('1') + QString(100000, QLatin1Char(')'));
    Body(QStringLiteral("Result := ") + nested, {}, {}, &error);
    EXPECT_TRUE(ErrorLine(error).endsWith(QStringLiteral("Verschachtelung zu tief")));
    QString blocks;
    for (int i = 0; i < 100000; ++i)
        blocks += QStringLiteral("begin ");
    // None of these blocks is closed, yet the depth message comes first, because parsing stops
    // before it reaches the missing ends.
    Block(blocks, &error);
    EXPECT_TRUE(ErrorLine(error).endsWith(QStringLiteral("Verschachtelung zu tief")));
    // A long sum has no brackets, but each +1 takes the sum so far as its left operand, so 100000
    // terms count as nesting just as deep.
    QString sum = QStringLiteral("Result := 0");
    for (int i = 0; i < 100000; ++i)
        sum += QStringLiteral("+1");
    Body(sum, {}, {}, &error);
    EXPECT_TRUE(ErrorLine(error).endsWith(QStringLiteral("Verschachtelung zu tief")));

    // Limits can be set for a single run. Only Steps is changed, and the message names the value
    // in use, not the default.
    TScriptLimits small;
    small.Steps = 100;
    Block(QStringLiteral("begin while True do ; end."), &error, small);
    EXPECT_TRUE(ErrorLine(error).endsWith(QStringLiteral("Schrittgrenze von 100 Schritten erreicht")));
}

// Scripts that try to touch files, start programs, use units or take addresses must be refused by
// name while the code is read.
TEST(ScriptRunner, NothingOutsideTheValuesIsReached)
{
    QTemporaryDir dir;
    // The path is only a name in the empty folder; any script that got as far as creating the file
    // would leave it there.
    const QString file = dir.filePath(QStringLiteral("x.txt"));
    struct Case { QString code; const char* message; };
    const Case cases[] = {
        {QStringLiteral("AssignFile(F, '%1')").arg(file), "Unbekannter Bezeichner 'AssignFile'"},
        {QStringLiteral("ShellExecute(0, 'open', 'touch', '%1', '', 0)").arg(file),
         "Unbekannter Bezeichner 'ShellExecute'"},
        {QStringLiteral("TFileStream.Create('%1', 0)").arg(file), "Unbekannter Bezeichner 'TFileStream'"},
        {QStringLiteral("uses SysUtils;"), "'uses' wird in Skripten nicht unterstützt"},
        {QStringLiteral("raise 1"), "'raise' wird in Skripten nicht unterstützt"},
        {QStringLiteral("Result := @Result"), "'@' wird in Skripten nicht unterstützt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        QString error;
        Body(c.code, {}, {}, &error);
        // Without "Laufzeitfehler in" in front, the message comes from reading the code, so not
        // even the first statement was run.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Zeile 2, Spalte ")));
        EXPECT_TRUE(ErrorLine(error).endsWith(QString::fromUtf8(c.message))) << error.toStdString();
    }
    // Checks the effect as well as the messages: the folder is still empty after all the scripts.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    QString error;
    Block(QStringLiteral("type T = Integer; begin end."), &error);
    EXPECT_EQ(ErrorLine(error), QStringLiteral("Zeile 1, Spalte 1: 'type' wird in Skripten nicht unterstützt"));
}

TEST(ScriptRunner, BadInputEndsWithAnErrorText)
{
    QString error;
    // Covers a NUL character, unclosed strings and comments, a text of 11 million characters,
    // surplus ends, a character code out of range and stray characters. Each has to end in an
    // ordinary message with a position.
    const QString cases[] = {
        QString(1, QChar(0)),
        QStringLiteral("'open"),
        QStringLiteral("(* open"),
        QString(11 * 1024 * 1024, QLatin1Char('a')),
        QStringLiteral("begin end end end."),
        QStringLiteral("#99999999"),
        QStringLiteral("\xff\xfe\x01"),
    };
    for (const QString& code : cases) {
        Block(code, &error);
        // The error text can carry the code with it, so only its first 200 characters are printed
        // if a check fails.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Zeile "))) << error.left(200).toStdString();
    }
    // A huge value ends the run; odd and repeated names are harmless; "Result" starts unassigned.
    const TVariant huge = TVariant::UString(QString(10 * 1024 * 1024, QLatin1Char('x')));
    // The script asks only for the length, but the value handed in counts towards the memory
    // limit, so the run ends without a result.
    EXPECT_TRUE(Body(QStringLiteral("Result := Length(V)"), {QStringLiteral("V")}, {huge}, &error).IsEmpty());
    EXPECT_TRUE(ErrorLine(error).endsWith(QStringLiteral("Speichergrenze des Skripts überschritten")));
    // A and a are one variable, and the later value 2 wins over 1. The 3 given for Result is
    // dropped, so VarIsEmpty(Result) holds. "1x", "begin" and the empty name cannot be used as
    // variables and do no harm, and the last name has no value because there are six names for
    // five values.
    const TVariant r = Body(QStringLiteral("Result := VarIsEmpty(Result) and (A = 2)"),
                            {QStringLiteral("1x"), QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("Result"),
                             QStringLiteral("begin"), QString()},
                            {TVariant::Integer(1), TVariant::Integer(1), TVariant::Integer(2), TVariant::Integer(3),
                             TVariant::Integer(4)},
                            &error);
    EXPECT_EQ(r, TVariant::Boolean(true)) << error.toStdString();
}

// This form reports a failure by throwing EScriptError instead of filling an error text; the
// exception's text again contains the wrapped code.
TEST(ScriptRunner, RaisingForm)
{
    TVariant r;
    RunScriptRaising(QStringLiteral("Result := N + 1"), {QStringLiteral("N")}, {TVariant::Integer(1)}, r);
    EXPECT_EQ(r.AsInteger(), 2);
    try {
        RunScriptRaising(QStringLiteral("Result := ("), {}, {}, r);
        // Reached only if the call above returns normally, which would mean the syntax error was
        // not raised.
        FAIL() << "no raise";
    } catch (const EScriptError& e) {
        EXPECT_TRUE(e.Text().contains(QStringLiteral("Code: begin")));
    }
}

// Separators belong to the single run, so scripts with different ones can run side by side without
// changing each other or the program's own formatting.
TEST(ScriptRunner, OwnSeparatorsOnAnyThread)
{
    TFillData fill;
    fill.DecimalSeparator = QLatin1Char('.');
    fill.AddVariable(QStringLiteral("Result"), QStringLiteral("Variant"), true, TVariant());
    // Checks both directions: StrToFloat has to read '2.25' with the point, and both formatting
    // functions have to write it.
    TScript script(QStringLiteral("begin Result := FloatToStr(1.5) + ' ' + FormatFloat('0.00', StrToFloat('2.25')); end."),
                   fill);
    ASSERT_TRUE(script.Execute()) << fill.ErrorText.toStdString();
    EXPECT_EQ(script.Result().AsString(), QStringLiteral("1.5 2.25"));
    // The program's own separator is still the comma after the script has run with a point.
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1,5"));

    // Each job runs the same script many times with its own separator: a point for odd n and a
    // comma for even n. Job 3 must give "3.5" and job 2 "2,5".
    struct Job : TWorkerThreadJob {
        int n;
        std::mutex* m;
        std::vector<QString>* out;
        std::atomic<int>* done;
        Job(int k, std::mutex* mm, std::vector<QString>* o, std::atomic<int>* d) : n(k), m(mm), out(o), done(d) {}
        void Execute() override
        {
            QString text;
            for (int i = 0; i < 50; ++i) {
                TFillData f;
                f.DecimalSeparator = (n % 2) ? QLatin1Char('.') : QLatin1Char(',');
                f.AddVariable(QStringLiteral("N"), QStringLiteral("Variant"), true, TVariant::Integer(n));
                f.AddVariable(QStringLiteral("Result"), QStringLiteral("Variant"), true, TVariant());
                TScript s(QStringLiteral("begin Result := FloatToStr(N + 0.5); end."), f);
                s.Execute();
                // Adding the error text makes a failed run show up in the final comparison, since
                // the jobs make no checks of their own.
                text = s.Result().AsString() + f.ErrorText;
            }
            // The jobs share the result list, so each one writes its own slot under the mutex.
            std::lock_guard<std::mutex> lock(*m);
            (*out)[size_t(n)] = text;
            // Raised only after the text is stored, so a count of 8 means that all results are in
            // place.
            ++*done;
        }
    };
    std::mutex m;
    // Sized in advance, because the jobs write by index and the list must not grow while they run.
    std::vector<QString> out(8);
    std::atomic<int> done{0};
    {
        // Declared after the mutex, list and counter and in an inner scope, so the pool is gone
        // before the results are read and before the objects its jobs point to.
        TWorkerThreadPool pool(2, 8);
        for (int n = 0; n < 8; ++n)
            pool.AddJob(new Job(n, &m, &out, &done));
        // While the jobs run, this thread keeps formatting with the comma, which would fail if a
        // job's separator reached it.
        while (done < 8)
            EXPECT_EQ(FloatToStr(2.5), QStringLiteral("2,5"));
    }
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(out[size_t(n)], QString::number(n) + ((n % 2) ? QStringLiteral(".5") : QStringLiteral(",5")));
}
