/*
 * Checks the pipeline's status values from the plain Status through to the tools built on it.
 * Codes, messages and raw errors are turned into text, compared, joined by StatusBuilder, returned
 * early by the check macros, merged by CombinedStatus and wrapped in StatusOr. Expected strings
 * are written out in full, down to separators and line ends, so a change in wording or punctuation
 * fails here. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "plugins/ids/pipeline/Log.h"
#include "plugins/ids/pipeline/Status.h"
#include "plugins/ids/pipeline/StatusOr.h"

using namespace zvpipe;

TEST(PipelineStatus, CodeTextsAndUnknownCodes) {
    const char* texts[] = {"Cancelled",
                           "Unknown",
                           "Invalid argument",
                           "Deadline exceeded",
                           "Not found",
                           "Already exists",
                           "Permission denied",
                           "Resource exhausted",
                           "Failed precondition",
                           "Aborted",
                           "Out of range",
                           "Unimplemented",
                           "Internal",
                           "Unavailable",
                           "Data loss",
                           "Unauthenticated"};
    // Index i stands for code -(i + 1), so i = 4 gives code -5 and "Not found". The order of the
    // array is therefore part of the check.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Status(-(i + 1), "m").ToString(), std::string(texts[i]) + ": m");
    // An empty message still leaves the colon and space behind the code's text.
    EXPECT_EQ(Status(kUnauthenticated, "").ToString(), "Unauthenticated: ");
    EXPECT_EQ(Status(5, "m").ToString(), "Unknown code(5): m");
    EXPECT_EQ(Status(-17, "m").ToString(), "Unknown code(-17): m");
}

TEST(PipelineStatus, OkForms) {
    EXPECT_EQ(Status().ToString(), "OK");
    EXPECT_EQ(OkStatus.ToString(), "OK");
    EXPECT_TRUE(Status().message().empty());
    // Code 0 with a message counts as ok but does not print as "OK"; that text belongs to a status
    // without state. Success has to be read from ok(), not from the text.
    const Status zero(0, "x");
    EXPECT_TRUE(zero.ok());
    EXPECT_EQ(zero.ToString(), "Unknown code(0): x");
    // A raw status has code 0 and is still a failure, so ok() must take the raw error into
    // account. Testing code() against 0 would let this one pass as success.
    const Status raw = RawStatus(7, "m");
    EXPECT_FALSE(raw.ok());
    EXPECT_EQ(raw.raw_error(), 7);
    EXPECT_EQ(raw.ToString(), "Unknown code(0): m");
}

TEST(PipelineStatus, CopyEqualityAndStop) {
    Status a(kNotFound, "gone");
    Status b = a;
    EXPECT_EQ(a, b);
    // Overwriting the copy must leave the original failure in place, which the inequality below
    // confirms.
    b = Status();
    EXPECT_EQ(b, OkStatus);
    EXPECT_NE(a, b);
    a = b;
    EXPECT_TRUE(a.ok());
    EXPECT_EQ(tool::StatusStop(), tool::StatusStop());
    EXPECT_EQ(tool::StatusStop().code(), kOutOfRange);
    // The stop a calculator reports in its own words is still the stop.
    EXPECT_EQ(tool::StatusStop(), Status(kOutOfRange, "::zvpipe::tool::StatusStop()"));
    // Equality covers the message as well as the code: another kOutOfRange failure is not taken
    // for the stop.
    EXPECT_NE(tool::StatusStop(), Status(kOutOfRange, "other"));
    // A stateless OK and a code-0 state are not the same status.
    EXPECT_NE(Status(), Status(0, ""));
}

// The three join styles differ in order and punctuation: append gives "ab", prepend gives "ba",
// and the default annotation puts "; " between the texts and a line end after them.
TEST(PipelineStatus, BuilderJoinStyles) {
    {
        StatusBuilder b(Status(kInvalidArgument, "a"), __FILE__, __LINE__);
        b.SetAppend() << "b";
        EXPECT_EQ(Status(b).message(), "ab");
    }
    {
        StatusBuilder b(Status(kInvalidArgument, "a"), __FILE__, __LINE__);
        b.SetPrepend() << "b";
        EXPECT_EQ(Status(b).message(), "ba");
    }
    {
        StatusBuilder b(Status(kInvalidArgument, "a"), __FILE__, __LINE__);
        b << "b";
        EXPECT_EQ(Status(b).message(), "a; b\n");
    }
    {
        // This constructor takes the code, then line and file, the reverse of the status form
        // above. The starting message is empty, yet the "; " separator is still written.
        StatusBuilder b(kInvalidArgument, __LINE__, __FILE__);
        b << "pipeline_file must be non-null!";
        const Status s = b;
        EXPECT_EQ(s.code(), -3);
        EXPECT_EQ(s.message(), "; pipeline_file must be non-null!\n");
    }
    {
        StatusBuilder b(RawStatus(3, "r"), __FILE__, __LINE__);
        // Streamed pieces are joined without a separator, so "more" and 12 become "more12".
        b << "more" << 12;
        const Status s = b;
        EXPECT_EQ(s.raw_error(), 3);
        EXPECT_EQ(s.code(), 0);
        EXPECT_EQ(s.message(), "r; more12\n");
    }
    // Any failure, whatever its code or raw value, stays that failure once text is joined.
    for (const Status& failed : {Status(1, "m"), RawStatus(1, "m"), Status(-1, "m")}) {
        StatusBuilder b(failed, __FILE__, __LINE__);
        b << "t";
        const Status s = b;
        EXPECT_FALSE(s.ok()) << failed;
        EXPECT_EQ(s.code(), failed.code()) << failed;
        EXPECT_EQ(s.raw_error(), failed.raw_error()) << failed;
        EXPECT_EQ(s.message(), "m; t\n") << failed;
    }
}

// A builder made from an OK status ignores streamed text and style changes alike, so it converts
// back to a status equal to OkStatus. A builder with logging off keeps its failure but drops the
// text.
TEST(PipelineStatus, BuilderOkAndNoLogging) {
    StatusBuilder ok(OkStatus, __FILE__, __LINE__);
    ok << "ignored";
    ok.SetAppend();
    EXPECT_EQ(ok.join_style(), StatusBuilder::kAnnotate);
    ok.SetPrepend();
    EXPECT_EQ(ok.join_style(), StatusBuilder::kAnnotate);
    EXPECT_TRUE(ok.streamed().empty());
    EXPECT_EQ(Status(ok), OkStatus);

    StatusBuilder quiet(Status(kAborted, "m"), __FILE__, __LINE__);
    quiet.SetNoLogging() << "dropped";
    EXPECT_EQ(Status(quiet).message(), "m");
    // A copy stays quiet: what is streamed into it is dropped as well.
    StatusBuilder quietCopy(quiet);
    quietCopy << "also dropped";
    EXPECT_EQ(Status(quietCopy).message(), "m");

    // A copy carries the text streamed so far and keeps collecting.
    StatusBuilder first(kInternal, 1, "f");
    first << "x";
    StatusBuilder second(first);
    second << "y";
    EXPECT_EQ(second.streamed(), "xy");
    EXPECT_EQ(first.streamed(), "x");
    // Assignment replaces the text streamed so far with the source's.
    StatusBuilder third(kAborted, 2, "g");
    third << "old";
    // The code comes over with the text: kAborted is replaced by kInternal, as the printed form
    // shows.
    third = first;
    EXPECT_EQ(third.streamed(), "x");
    EXPECT_EQ(Status(third).ToString(), "Internal: ; x\n");
}

static Status CheckedOpen(int state) {
    // On failure the macro leaves the function with a kInternal status. The condition's source
    // text and whatever is streamed behind it both end up in the message, so rewording the
    // condition changes the expected string.
    ZVPIPE_RET_CHECK(1 == state) << " extra";
    return OkStatus;
}

static Status CheckedCall(const Status& inner) {
    // The argument's spelling goes into the message, so renaming this parameter would break the
    // "inner returned" check.
    ZVPIPE_RET_CHECK_OK(inner);
    return OkStatus;
}

TEST(PipelineStatus, RetCheckMessages) {
    EXPECT_TRUE(CheckedOpen(1).ok());
    const Status s = CheckedOpen(2);
    EXPECT_EQ(s.code(), kInternal);
    // The prefix stops before the line number, so code may move within the file without failing
    // the test.
    const std::string prefix = std::string("; ZVPIPE_RET_CHECK failure (") + __FILE__ + ":";
    EXPECT_EQ(s.message().compare(0, prefix.size(), prefix), 0) << s.message();
    EXPECT_NE(s.message().find(") 1 == state extra\n"), std::string::npos) << s.message();
    EXPECT_EQ(s.ToString().rfind("Internal: ; ZVPIPE_RET_CHECK failure (", 0), 0u);

    const Status c = CheckedCall(Status(kNotFound, "n"));
    EXPECT_NE(c.message().find("inner returned Not found: n \n"), std::string::npos) << c.message();

    // The text comes back as a pointer, and the unique_ptr deletes it.
    std::unique_ptr<std::string> text(CheckOkFailureText(Status(kAborted, "a"), "Run()"));
    EXPECT_EQ(*text, "Non-OK-status: Run() status: Aborted: a");
}

// OK entries are skipped. Failures that share one code keep it: -3 and -3 give -3, while -3 and -5
// give -2. Raw errors do not compete with a real code, so raw 4 with -3 gives -3, but raw errors
// alone give -2. With no failure the result is ok, though its message is still the prefix and a
// line end.
TEST(PipelineStatus, CombinedStatus) {
    struct Case {
        std::vector<Status> in;
        int32_t code;
        std::string message;
    } cases[] = {
        {{Status(-3, "a"), OkStatus, Status(-3, "b")}, -3, "P\na\nb"},
        {{Status(-3, "a"), Status(-5, "b"), Status(-3, "c")}, -2, "P\na\nb\nc"},
        {{}, 0, "P\n"},
        {{OkStatus}, 0, "P\n"},
        // Failures carrying only raw errors still combine into a failure.
        {{RawStatus(4, "r"), RawStatus(5, "s")}, -2, "P\nr\ns"},
        {{RawStatus(4, "r"), Status(-3, "a")}, -3, "P\nr\na"},
    };
    for (const Case& c : cases) {
        const Status s = tool::CombinedStatus("P", c.in);
        EXPECT_EQ(s.code(), c.code);
        EXPECT_EQ(s.message(), c.message);
        EXPECT_EQ(s.ok(), c.code == 0);
    }
}

TEST(PipelineStatus, StatusOrAndStrCat) {
    StatusOr<int> v(5);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v.value(), 5);
    StatusOr<int> e(Status(kNotFound, "x"));
    EXPECT_EQ(e.status().code(), kNotFound);
    // An OK status carries no value to hold, so the constructor swaps in a kInternal error and
    // logs it. The capture has to start before the object is built.
    testing::internal::CaptureStderr();
    StatusOr<int> bad(OkStatus);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bad.status().code(), kInternal);
    EXPECT_EQ(bad.status().message(),
              "An OK status is not a valid constructor argument to StatusOr<T>");
    EXPECT_NE(err.find("statusor:HandleInvalidStatusCtorArg:27] An OK status"), std::string::npos)
        << err;
    EXPECT_EQ(StrCat("_", 12, "a", -3, std::string("b")), "_12a-3b");
}

TEST(PipelineStatusDeathTest, FetchingAFailedValueEnds) {
    // In this style the child process runs the test binary anew up to the death statement instead
    // of continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StatusOr<int> e(Status(kNotFound, "x"));
    EXPECT_DEATH(
        e.value(),
        "Fatal Error By : .*statusor:Crash:32\\] Attempting to fetch value instead of handling "
        "error  Not found: x");
}
