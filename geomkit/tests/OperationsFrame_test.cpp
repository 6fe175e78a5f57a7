// The frame every kit operation runs in (GEOM_IOperations::Run): whatever
// the body throws becomes the error code and the operation's failure value,
// and a body that returns keeps its own result and error code. A fault inside
// the body fails the operation the same way, names it, and is logged once.
// An operation that ends with a null handle logs why once.
#include <functional>
#include <stdexcept>
#include <string>

#include <BRepPrimAPI_MakeBox.hxx>

#include <Standard_ConstructionError.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOM_IOperations.h"
#include "geomkit/tests/GeomKitTestSupport.h"

namespace {

class FrameOps : public GEOM_IOperations {
public:
    FrameOps() : GEOM_IOperations(kittest::Engine()) {}
    using GEOM_IOperations::Run;
    using GEOM_IOperations::MakeObject;
    using GEOM_IOperations::RefuseResult;
};

// An access violation the compiler cannot see coming.
int ReadNull() {
    volatile int* volatile pointer = nullptr;
    return *pointer;
}

TEST(OperationFrame, ExceptionsBecomeTheErrorCodeAndTheFailureValue) {
    FrameOps ops;
    EXPECT_EQ(ops.Run(-1.0, [&]() -> double { throw Standard_ConstructionError("bad axis"); }),
              -1.0);
    EXPECT_STREQ(ops.GetErrorCode(), "bad axis");

    EXPECT_FALSE(ops.Run([&]() -> bool { throw std::runtime_error("out of range"); }));
    EXPECT_STREQ(ops.GetErrorCode(), "out of range");

    EXPECT_TRUE(ops.Run([&]() -> Handle(GEOM_Object) { throw 42; }).IsNull());
    EXPECT_STREQ(ops.GetErrorCode(), "Unknown failure in geometry kernel");

    // A Standard_Failure without a message is named by its type.
    ops.Run([&] { throw Standard_ConstructionError(); });
    EXPECT_STREQ(ops.GetErrorCode(), "Standard_ConstructionError");
}

TEST(OperationFrame, BodiesKeepTheirResultAndErrorCode) {
    FrameOps ops;
    ops.SetErrorCode(KO);
    EXPECT_EQ(ops.Run(-1.0, [&]() -> double {
                  ops.SetErrorCode(OK);
                  return 2.5;
              }),
              2.5);
    EXPECT_TRUE(ops.IsDone());

    // An early refusal inside the body is the operation's own failure.
    EXPECT_EQ(ops.Run(-1, [&]() -> int {
                  ops.SetErrorCode("The count must be positive");
                  return -2;
              }),
              -2);
    EXPECT_STREQ(ops.GetErrorCode(), "The count must be positive");

    bool ran = false;
    ops.Run([&] {
        ran = true;
        ops.SetErrorCode(OK);
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ops.IsDone());
}

TEST(OperationFrame, AFaultFailsTheOperationNamesItAndLogsOnce) {
    FrameOps ops;
    testing::internal::CaptureStdout();
    const Handle(GEOM_Object) result = ops.Run(
        [&]() -> Handle(GEOM_Object) {
            ReadNull();
            return ops.MakeObject(BRepPrimAPI_MakeBox(1, 2, 3).Shape());
        },
        "MakeProbe");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(result.IsNull());
    EXPECT_STREQ(ops.GetErrorCode(),
                 "MakeProbe: a fault inside Open CASCADE (SIGSEGV, segmentation violation) ended "
                 "the operation");
    EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_NE(log.find("MakeProbe: a fault inside Open CASCADE"), std::string::npos) << log;
    EXPECT_NE(log.find("may be damaged"), std::string::npos) << log;

    // The failure values of the other forms; without a name the frame names
    // the calling function.
    EXPECT_EQ(ops.Run(-1.0, [&]() -> double { return ReadNull(); }), -1.0);
    EXPECT_EQ(std::string(ops.GetErrorCode()).rfind("TestBody: a fault", 0), 0u) << ops.GetErrorCode();
    ops.SetErrorCode(OK);
    ops.Run([&] { ReadNull(); });
    EXPECT_FALSE(ops.IsDone());

    // The next operation runs as usual.
    const Handle(GEOM_Object) box = ops.Run(
        [&]() -> Handle(GEOM_Object) { return ops.MakeObject(BRepPrimAPI_MakeBox(1, 2, 3).Shape()); });
    ASSERT_FALSE(box.IsNull());
    EXPECT_TRUE(ops.IsDone());
}

TEST(OperationFrame, AResultMadeAfterACaughtFaultIsRefused) {
    // An algorithm of the kernel that catches a fault itself and goes on
    // returns a result the frame does not trust; nested operations fail
    // with the fault and only the outermost logs it.
    FrameOps ops, inner;
    testing::internal::CaptureStdout();
    const Handle(GEOM_Object) result = ops.Run(
        [&]() -> Handle(GEOM_Object) {
            try {
                OCC_CATCH_SIGNALS
                ReadNull();
            } catch (const Standard_Failure&) {
            }
            EXPECT_EQ(inner.Run(7, [&]() -> int { return ReadNull(); }, "Inner"), 7);
            return ops.MakeObject(BRepPrimAPI_MakeBox(1, 2, 3).Shape());
        },
        "Outer");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(result.IsNull());
    EXPECT_EQ(std::string(ops.GetErrorCode()).rfind("Outer: a fault", 0), 0u) << ops.GetErrorCode();
    EXPECT_EQ(std::string(inner.GetErrorCode()).rfind("Inner: a fault", 0), 0u) << inner.GetErrorCode();
    EXPECT_EQ(log.find("[ERROR]"), log.rfind("[ERROR]")) << log;
    EXPECT_NE(log.find("Outer"), std::string::npos) << log;
}

TEST(OperationFrame, ANullResultLogsItsReasonOnceFromTheOutermostFrame) {
    FrameOps ops, inner;
    auto logOf = [](const std::function<void()>& run) {
        testing::internal::CaptureStdout();
        run();
        return testing::internal::GetCapturedStdout();
    };
    auto refuse = [&](FrameOps& who, const char* why) {
        return who.Run([&]() -> Handle(GEOM_Object) {
            who.SetErrorCode(why);
            return {};
        }, "Inner");
    };
    // A refusal: once, under the operation's name, without repeating it.
    std::string log = logOf([&] { EXPECT_TRUE(refuse(ops, "Inner: the count must be positive").IsNull()); });
    EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_NE(log.find("Inner: the count must be positive"), std::string::npos) << log;
    EXPECT_EQ(log.find("[ERROR]"), log.rfind("[ERROR]")) << log;
    // An exception that ends an operation with a null handle.
    log = logOf([&] { ops.Run([&]() -> Handle(GEOM_Object) { throw std::runtime_error("out of range"); }, "Thrower"); });
    EXPECT_NE(log.find("Thrower: out of range"), std::string::npos) << log;
    // A result refused by the shape checker is logged where it is refused,
    // not again by the frame.
    log = logOf([&] {
        ops.Run([&]() -> Handle(GEOM_Object) {
            ops.RefuseResult("Checked", "a face is open");
            return {};
        }, "Checked");
    });
    EXPECT_EQ(log.find("[ERROR]"), log.rfind("[ERROR]")) << log;
    EXPECT_NE(log.find("Result shape is not valid (a face is open)"), std::string::npos) << log;
    // An inner refusal the outer operation goes on without is not logged;
    // one it ends with is logged once.
    log = logOf([&] {
        const Handle(GEOM_Object) box = ops.Run([&]() -> Handle(GEOM_Object) {
            EXPECT_TRUE(refuse(inner, "no such face").IsNull());
            return ops.MakeObject(BRepPrimAPI_MakeBox(1, 2, 3).Shape());
        }, "Outer");
        EXPECT_FALSE(box.IsNull());
    });
    EXPECT_EQ(log, "");
    log = logOf([&] {
        ops.Run([&]() -> Handle(GEOM_Object) {
            if (refuse(inner, "no such face").IsNull()) ops.SetErrorCode(inner.GetErrorCode());
            return {};
        }, "Outer");
    });
    EXPECT_NE(log.find("Outer: no such face"), std::string::npos) << log;
    EXPECT_EQ(log.find("[ERROR]"), log.rfind("[ERROR]")) << log;
    // Results other than handles, and successes, log nothing.
    log = logOf([&] {
        EXPECT_EQ(ops.Run(-1.0, [&]() -> double {
                      ops.SetErrorCode("no mass");
                      return -1.0;
                  }),
                  -1.0);
        EXPECT_FALSE(ops.Run([&]() -> Handle(GEOM_Object) { return ops.MakeObject(BRepPrimAPI_MakeBox(1, 2, 3).Shape()); })
                         .IsNull());
    });
    EXPECT_EQ(log, "");
}

}  // namespace
