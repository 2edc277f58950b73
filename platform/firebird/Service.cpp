// The services manager: an attachment to it for each action, the action
// started and its output read until it ends. A failed action's error comes back from
// the query that reads its output, with the engine's text.
#include "Service.h"

#include "Internal.h"

#include "../Win1251.h"

#include <QFile>

#include <dlfcn.h>
#include <ibase.h>
#include <link.h>

#include <cstring>
#include <optional>
#include <vector>

using namespace Firebird;

namespace pelvor::fb {
namespace {

std::string encoded(const QString& text) {
    try {
        return toWin1251OrThrow(text);
    } catch (const EncodingError& e) {
        throw Error(encodingMessage(e));
    }
}

// File names go to the engine as the file system spells them.
std::string fileName(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A parameter block built with the engine's own builder.
class Spb {
public:
    explicit Spb(unsigned kind) {
        Status st;
        builder_ = master()->getUtilInterface()->getXpbBuilder(&st, kind, nullptr, 0);
        st.check();
    }
    ~Spb() { builder_->dispose(); }
    Spb(const Spb&) = delete;
    Spb& operator=(const Spb&) = delete;

    Spb& tag(unsigned char t) {
        call([&](CheckStatusWrapper* s) { builder_->insertTag(s, t); });
        return *this;
    }
    Spb& text(unsigned char t, const std::string& value) {
        call([&](CheckStatusWrapper* s) { builder_->insertString(s, t, value.c_str()); });
        return *this;
    }
    Spb& number(unsigned char t, int value) {
        call([&](CheckStatusWrapper* s) { builder_->insertInt(s, t, value); });
        return *this;
    }
    Spb& byte(unsigned char t, unsigned char value) {
        call([&](CheckStatusWrapper* s) { builder_->insertBytes(s, t, &value, 1); });
        return *this;
    }
    std::string bytes() {
        Status st;
        const auto* data = reinterpret_cast<const char*>(builder_->getBuffer(&st));
        const unsigned length = builder_->getBufferLength(&st);
        st.check();
        return std::string(data, length);
    }

private:
    IXpbBuilder* builder_ = nullptr;
};

// The embedded engine runs each action in a thread of its own, which ends a
// moment after the action's output has; a failed action ends later still.
// Firebird unloads the engine's library once nothing uses it, at the latest
// when the program ends, and a thread still inside it then crashes the
// program. Once loaded, the library stays for the rest of the run.
void keepEngineLoaded() {
    static bool done = false;
    if (done)
        return;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (!name || !std::strstr(name, "/libEngine"))
                return 0;
            // RTLD_NOLOAD: no new load, only the flag that it is never unloaded.
            if (void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
                dlclose(handle);
                done = true;
            }
            return 1;
        },
        nullptr);
}

// One attachment to the services manager.
class Attached {
public:
    Attached(const std::string& name, const std::string& spb) {
        IProvider* dispatcher = master()->getDispatcher();
        Status st;
        handle_ = dispatcher->attachServiceManager(&st, name.c_str(), static_cast<unsigned>(spb.size()),
                                                   reinterpret_cast<const unsigned char*>(spb.data()));
        dispatcher->release();
        st.check();
    }
    ~Attached() {
        Status st;
        finish(handle_, &IService::detach, st);
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
    IService* operator->() const { return handle_; }

private:
    IService* handle_ = nullptr;
};

// Hands the lines of one reply to `output`; false when the reply says the
// action has ended.
bool readLines(const std::vector<unsigned char>& buffer, const ServiceManager::Output& output) {
    bool more = false;
    const unsigned char* p = buffer.data();
    const unsigned char* const end = p + buffer.size();
    while (p < end && *p != isc_info_end) {
        const unsigned char item = *p++;
        if (item == isc_info_svc_line) {
            if (end - p < 2)
                throw Error(QStringLiteral("The services manager sent a damaged reply"));
            const unsigned length = unsigned(p[0]) | unsigned(p[1]) << 8;
            p += 2;
            if (length > unsigned(end - p))
                throw Error(QStringLiteral("The services manager sent a damaged reply"));
            if (length > 0) {
                more = true;
                // The engine ends each line with a blank instead of its line end.
                if (output)
                    output(QString::fromLocal8Bit(reinterpret_cast<const char*>(p), qsizetype(length)).trimmed());
            }
            p += length;
        } else if (item == isc_info_truncated || item == isc_info_data_not_ready || item == isc_info_svc_timeout) {
            return true; // nothing of use follows in this reply
        } else {
            throw Error(QStringLiteral("The services manager sent an unexpected reply (item %1)").arg(item));
        }
    }
    return more;
}

} // namespace

ServiceManager::ServiceManager(const QString& host, const QString& user, const QString& password)
    : name_(host.isEmpty() ? std::string("service_mgr") : encoded(host) + ":service_mgr"), embedded_(host.isEmpty()) {
    Spb spb(IXpbBuilder::SPB_ATTACH);
    if (!user.isEmpty())
        spb.text(isc_spb_user_name, encoded(user));
    if (!password.isEmpty())
        spb.text(isc_spb_password, encoded(password));
    attachSpb_ = spb.bytes();
}

void ServiceManager::backup(const QString& database, const QString& file, bool verbose, const Output& output) const {
    Spb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_backup).text(isc_spb_dbname, fileName(database)).text(isc_spb_bkp_file, fileName(file));
    spb.number(isc_spb_options, 0);
    if (verbose)
        spb.tag(isc_spb_verbose);
    run(spb.bytes(), output);
}

void ServiceManager::restore(const QString& file, const QString& database, bool replace, bool verbose,
                             const Output& output) const {
    Spb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_restore).text(isc_spb_bkp_file, fileName(file)).text(isc_spb_dbname, fileName(database));
    spb.number(isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
    if (verbose)
        spb.tag(isc_spb_verbose);
    run(spb.bytes(), output);
}

bool ServiceManager::shutDown(const QString& database) const {
    Spb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_properties).text(isc_spb_dbname, fileName(database));
    // No wait: the shutdown fails at once when an attachment is there.
    spb.byte(isc_spb_prp_shutdown_mode, isc_spb_prp_sm_full).number(isc_spb_prp_attachments_shutdown, 0);
    try {
        run(spb.bytes(), {});
    } catch (const Error& e) {
        if (e.hasCode(isc_shutfail))
            return false;
        throw;
    }
    return true;
}

void ServiceManager::bringOnline(const QString& database) const {
    Spb spb(IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_properties).text(isc_spb_dbname, fileName(database));
    spb.byte(isc_spb_prp_online_mode, isc_spb_prp_sm_normal);
    run(spb.bytes(), {});
}

void ServiceManager::run(const std::string& spb, const Output& output) const {
    const Attached service(name_, attachSpb_);
    if (embedded_)
        keepEngineLoaded();
    // A failed action's error comes from the start, or from every query once
    // the engine records it, while the action still cleans up (removes what
    // it made, detaches): its output is read to the end all the same, so that
    // nothing of it runs on once this returns. Each query waits for the next
    // line; an empty one means the action ended.
    std::optional<Error> failure;
    const auto failed = [&failure](Status& st) {
        if (!st.failed())
            return false;
        try {
            st.raise();
        } catch (const Error& e) {
            if (!failure)
                failure = e;
        }
        return true;
    };
    {
        Status st;
        service->start(&st, static_cast<unsigned>(spb.size()), reinterpret_cast<const unsigned char*>(spb.data()));
        failed(st);
    }
    const unsigned char items[] = {isc_info_svc_line};
    std::vector<unsigned char> buffer(16 * 1024);
    for (;;) {
        buffer[0] = isc_info_end;
        Status st;
        service->query(&st, 0, nullptr, sizeof items, items, static_cast<unsigned>(buffer.size()), buffer.data());
        if (failed(st)) {
            if (buffer[0] == isc_info_end)
                break; // the reply carries nothing more to wait for
        }
        if (!readLines(buffer, output))
            break;
    }
    if (failure) {
        throw *failure;
    }
}

} // namespace pelvor::fb
