// Keeps the library non-empty while the module grows.
namespace WrightKit {
int moduleVersion() { return 1; }
}
