// Keeps the library non-empty while the module grows.
namespace Shotwright {
int moduleVersion() { return 1; }
}
