// Entry point of the tests without windows: the user's folders point into a folder of the run.

#include "support/user_folders.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const QTemporaryDir user_folders;
    testing_support::use_own_user_folders(user_folders.path());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
