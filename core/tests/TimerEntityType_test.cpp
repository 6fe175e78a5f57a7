/*
 * Checks EntityTypeConverter's two-way mapping between StoredEntityType values and their stored
 * strings, its exceptions on unknown input, and Timer's process name and silence.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/EntityTypeConverter/EntityTypeConverter.h"
#include "core/Timer/Timer.h"
#include "core/tests/CoreTestSupport.h"

using Vorn::EntityTypeConverter;
using Vorn::StoredEntityType;

TEST(EntityTypeConverter, BothDirections) {
    const std::pair<StoredEntityType, const char*> table[] = {
        {Vorn::STORAGE_ONLY_ENTITY, "STORAGE_ONLY_ENTITY"},
        {Vorn::GEOMETRY_ENTITY, "GEOMETRY"},
        {Vorn::MESH_COMPONENT_ENTITY, "MESH_COMPONENT"},
        {Vorn::MESH_SET_ENTITY, "MESH_SET"},
        {Vorn::ANALYSIS_ENTITY, "ANALYSIS"},
        {Vorn::REFERENCE_ENTITY, "REFERENCE"},
        {Vorn::INFORMATION, "INFORMATION"},
    };
    // The table's order must match the enum's numbering, from 0 for STORAGE_ONLY_ENTITY up to 6
    // for INFORMATION.
    int expectedValue = 0;
    for (const auto& row : table) {
        EXPECT_EQ(static_cast<int>(row.first), expectedValue++);
        EXPECT_EQ(EntityTypeConverter::enumToString(row.first), row.second);
        EXPECT_EQ(EntityTypeConverter::stringToEnum(row.second), row.first);
    }
    EXPECT_EQ(static_cast<int>(Vorn::INVALID_ENTITY), -1);
}

TEST(EntityTypeConverter, UnknownValuesThrow) {
    // 7 is one past INFORMATION and -100 far below INVALID_ENTITY; each must throw
    // std::invalid_argument, and any other exception type would escape the catch and fail the
    // test.
    const StoredEntityType badValues[] = {Vorn::INVALID_ENTITY, static_cast<StoredEntityType>(7),
                                          static_cast<StoredEntityType>(-100)};
    for (StoredEntityType v : badValues) {
        try {
            EntityTypeConverter::enumToString(v);
            ADD_FAILURE() << "no exception for " << static_cast<int>(v);
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid entity type enum value");
        }
    }
    // Matching is exact: an enum-style name, lower case, empty text and a trailing space are all
    // rejected, and the message ends with the text as given.
    const char* badTexts[] = {"GEOMETRY_ENTITY", "geometry", "", "MESH_SET "};
    for (const char* text : badTexts) {
        try {
            EntityTypeConverter::stringToEnum(text);
            ADD_FAILURE() << "no exception for '" << text << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid entity type string: ") + text);
        }
    }
}

TEST(Timer, HoldsItsNameAndStaysSilent) {
    // The inner block destroys both timers before Take, so anything they print on destruction is
    // in the captured output, which must be empty.
    VornTest::StdoutCapture capture;
    {
        Vorn::Timer unnamed;
        EXPECT_EQ(unnamed.GetProcessName(), "<MEASURED PROCESS>");
        Vorn::Timer named("STL-MESHING");
        EXPECT_EQ(named.GetProcessName(), "STL-MESHING");
    }
    EXPECT_EQ(capture.Take(), "");
}
