// A shared object that shows the dynamic linker a name that is none of ours: the export check
// must find it.
extern "C" __attribute__((visibility("default"))) int planted_foreign_export(int x) { return x + 1; }
extern "C" __attribute__((visibility("default"))) int _DllInit() { return 0; }
