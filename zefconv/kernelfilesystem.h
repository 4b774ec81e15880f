// Library part: files.
//
// The kernel's own file systems, whose regular files are no input or output.
#pragma once

// Whether `fd` lies on one of the kernel's own file systems (proc, sysfs,
// debugfs, cgroup and the like): their regular files are views of the kernel
// (/proc/kmsg waits, /proc/self/pagemap holds gigabytes, a write to
// /proc/sys changes the system), never keymaps or maps.
bool onKernelFileSystem(int fd);
