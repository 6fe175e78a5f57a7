// The frame every kit operation runs in (GEOM_IOperations::Run): whatever
// the body throws becomes the error code and the operation's failure value,
// and a body that returns keeps its own result and error code.
#include <stdexcept>
#include <string>

#include <Standard_ConstructionError.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOM_IOperations.h"
#include "kitb_test_support.h"

namespace {

class FrameOps : public GEOM_IOperations {
public:
    FrameOps() : GEOM_IOperations(kitb::Engine()) {}
    using GEOM_IOperations::Run;
};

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

}  // namespace
