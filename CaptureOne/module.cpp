// Keeps the library non-empty while the module grows.
namespace CaptureOne {
int moduleVersion() { return 1; }
}
