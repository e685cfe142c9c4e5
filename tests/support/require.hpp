#pragma once
// Tests reach a window's widgets by their object names, as a user reaches them by their labels. A
// widget that is missing (renamed, never built, of another class) fails the test that looks for
// it, naming it, instead of handing back a null pointer that would crash the whole test program.

#include <QObject>
#include <QString>
#include <gtest/gtest.h>

#include <source_location>
#include <string>

namespace testing_support {

/// Thrown by require once the failure is recorded, to end the test there. It is no
/// std::exception: GoogleTest reports it as an unknown exception next to the recorded failure,
/// without repeating the message.
struct MissingChild {};

} // namespace testing_support

/// `found` when it is not null. Otherwise records a fatal failure at the caller's line saying what
/// is missing and throws MissingChild, which GoogleTest catches: the current test fails and the
/// others run on. For lookups that are not by name (a tab's grid, a grid's model).
template <class T>
T* require_found(T* found, const std::string& what,
                 std::source_location where = std::source_location::current()) {
    if (found != nullptr) {
        return found;
    }
    const std::string message = "missing: " + what;
    GTEST_MESSAGE_AT_(where.file_name(), static_cast<int>(where.line()), message.c_str(),
                      ::testing::TestPartResult::kFatalFailure);
    throw testing_support::MissingChild{};
}

/// The child of `parent` of class T named `name`; never null. When there is none, the test fails
/// as require_found says: "missing: a QLineEdit named "txt_name" under NewSessionWizard".
/// Inside a callback that a nested event loop runs (a timer firing while a modal dialog's exec()
/// waits), look the widget up with findChild and check it there: nothing may be thrown across
/// Qt's event loop.
template <class T>
T* require(const QObject& parent, const char* name,
           std::source_location where = std::source_location::current()) {
    return require_found(parent.findChild<T*>(QString::fromLatin1(name)),
                         std::string("a ") + T::staticMetaObject.className() + " named \"" + name +
                             "\" under " + parent.metaObject()->className(),
                         where);
}
