#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Makes permission bits bind this thread even when it runs as root, by
// lowering the effective "override file permissions" capability while alive.
class PermissionsBind {
public:
    PermissionsBind() { set(false); }
    ~PermissionsBind() { set(true); }

private:
    static void set(bool overriding)
    {
        if (geteuid() != 0)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        if (overriding)
            data[0].effective |= data[0].permitted & (1u << CAP_DAC_OVERRIDE);
        else
            data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        syscall(SYS_capset, &header, data);
    }
};
