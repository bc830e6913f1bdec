#pragma once

#include <Qt>

namespace QXExtensions {

// The state of a check box or button as the rest of the system stores it.
enum ControlState : int { Off = 0, On = 1, Mixed = -1 };

inline ControlState stateValue(bool value)
{
    return value ? On : Off;
}

// On and mixed read as true: a mixed check box counts as checked.
inline bool boolValue(int state)
{
    return state == On || state == Mixed;
}

// The same two rules for Qt's own check states.
inline Qt::CheckState checkState(bool value)
{
    return value ? Qt::Checked : Qt::Unchecked;
}

inline bool boolValue(Qt::CheckState state)
{
    return state == Qt::Checked || state == Qt::PartiallyChecked;
}

} // namespace QXExtensions
