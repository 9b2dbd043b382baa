#pragma once

#include <QAccessible>
#include <QObject>

namespace platform {

// Makes a screen reader find every widget of the kind W through the
// interface A (a QAccessibleWidget made from a W*), in place of what Qt
// would make of it. Installed once, at the first call; Qt asks the factory
// for each widget when the widget is first looked at.
template <typename W, typename A>
void useAccessibleInterface()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            auto* widget = dynamic_cast<W*>(object);
            return widget ? new A(widget) : nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace platform
