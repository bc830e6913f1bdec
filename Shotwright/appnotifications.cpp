#include "appnotifications.h"

namespace Shotwright {

AppNotifications &AppNotifications::shared()
{
    static AppNotifications *center = new AppNotifications;
    return *center;
}

} // namespace Shotwright
