/*
 * Reads the population-register settings from an ini file and wraps a plugin library behind a
 * fixed C interface. readPersonInfoSettings sets the Plugin key apart and keeps every other key as
 * an option. The constructor loads the plugin, resolves all eight exports, checks the interface
 * version, creates an instance, applies the options and starts it. At the first failure it undoes
 * what it did and throws PersonInfoError. A constructed object owns both the instance and the
 * loaded library until its destructor destroys the instance and then unloads the library.
 */
#include "PersonInfoLibrary.h"

#include "PersonInfoPlugin.h"
#include "platform/ProgramFiles.h"

#include <QFileInfo>
#include <QLibrary>
#include <QScopeGuard>
#include <QSettings>

namespace pelvor {

PersonInfoError::PersonInfoError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

PersonInfoSettings readPersonInfoSettings(const QString& configFile) {
    PersonInfoSettings settings;
    // An empty or missing path gives the default-constructed settings, with no options.
    if (configFile.isEmpty() || !QFileInfo::exists(configFile))
        return settings;
    QSettings ini(configFile, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("PopulationRegister"));
    for (const QString& key : ini.childKeys()) {
        // An unquoted value with commas comes back as a list.
        const QVariant raw = ini.value(key);
        // A value such as a=1,2 comes back as the list ["1","2"] and is joined back into "1,2".
        const QString value = raw.typeId() == QMetaType::QStringList ? raw.toStringList().join(QLatin1Char(','))
                                                                       : raw.toString();
        // The comparison is case-sensitive; an empty Plugin value keeps the default, and Plugin
        // never becomes an option.
        if (key == QLatin1String("Plugin")) {
            if (!value.isEmpty())
                settings.plugin = value;
        } else {
            settings.options.emplace_back(key, value);
        }
    }
    return settings;
}

namespace {

// It throws instead of returning null, so a missing export stops construction.
template <typename F> F symbol(QLibrary& library, const char* name) {
    const QFunctionPointer p = library.resolve(name);
    if (!p)
        throw PersonInfoError(QStringLiteral("the population register library lacks %1").arg(QLatin1String(name)));
    return reinterpret_cast<F>(p);
}

} // namespace

// Each pointer type is taken from the function declared in PersonInfoPlugin.h, so a change of
// signature there changes the type expected here.
struct PersonInfoLibrary::Api {
    decltype(&PersonInfo_Version) version;
    decltype(&PersonInfo_Create) create;
    decltype(&PersonInfo_SetOption) setOption;
    decltype(&PersonInfo_Start) start;
    decltype(&PersonInfo_ErrorText) errorText;
    decltype(&PersonInfo_FindPerson) findPerson;
    decltype(&PersonInfo_GetValue) getValue;
    decltype(&PersonInfo_Destroy) destroy;
};

PersonInfoLibrary::PersonInfoLibrary(const PersonInfoSettings& settings)
    : path_(pluginFile(settings.plugin)), library_(std::make_unique<QLibrary>(path_)) {
    if (!library_->load())
        throw PersonInfoError(QStringLiteral("cannot load the population register library %1: %2")
                                  .arg(settings.plugin, library_->errorString()));
    // The destructor does not run when the constructor fails.
    auto unload = qScopeGuard([this] { library_->unload(); });

    // Braced initializers run in order, so the error names the first export that is missing.
    api_ = std::make_unique<Api>(Api{
        symbol<decltype(&PersonInfo_Version)>(*library_, "PersonInfo_Version"),
        symbol<decltype(&PersonInfo_Create)>(*library_, "PersonInfo_Create"),
        symbol<decltype(&PersonInfo_SetOption)>(*library_, "PersonInfo_SetOption"),
        symbol<decltype(&PersonInfo_Start)>(*library_, "PersonInfo_Start"),
        symbol<decltype(&PersonInfo_ErrorText)>(*library_, "PersonInfo_ErrorText"),
        symbol<decltype(&PersonInfo_FindPerson)>(*library_, "PersonInfo_FindPerson"),
        symbol<decltype(&PersonInfo_GetValue)>(*library_, "PersonInfo_GetValue"),
        symbol<decltype(&PersonInfo_Destroy)>(*library_, "PersonInfo_Destroy"),
    });
    // The version is checked before any other call into the plugin.
    const int version = api_->version();
    if (version != PERSONINFO_INTERFACE_VERSION)
        throw PersonInfoError(QStringLiteral("the population register library %1 implements interface version %2, not %3")
                                  .arg(path_)
                                  .arg(version)
                                  .arg(PERSONINFO_INTERFACE_VERSION));

    instance_ = api_->create();
    if (!instance_)
        throw PersonInfoError(QStringLiteral("the population register library %1 made no instance").arg(path_));
    try {
        // The error text is read from the instance while it still exists; a null text gives an
        // empty reason.
        const auto failure = [this](const QString& step) {
            const char* text = api_->errorText(instance_);
            return PersonInfoError(QStringLiteral("population register (%1): %2: %3")
                                       .arg(path_, step, QString::fromUtf8(text ? text : "")));
        };
        // Options are applied in the order of the settings, and the first nonzero result stops the
        // loop.
        for (const auto& [key, value] : settings.options)
            if (api_->setOption(instance_, key.toUtf8().constData(), value.toUtf8().constData()) != 0)
                throw failure(QStringLiteral("option %1").arg(key));
        if (api_->start(instance_) != 0)
            throw failure(QStringLiteral("start"));
    } catch (...) {
        api_->destroy(instance_);
        instance_ = nullptr;
        throw;
    }
    // From here the destructor owns unloading.
    unload.dismiss();
}

PersonInfoLibrary::~PersonInfoLibrary() {
    if (instance_)
        api_->destroy(instance_);
    library_->unload();
}

int PersonInfoLibrary::FindPerson(const QString& personalNumber) {
    // utf16() gives a zero-terminated buffer that lives as long as personalNumber, which covers
    // the call.
    return api_->findPerson(instance_, reinterpret_cast<const char16_t*>(personalNumber.utf16()));
}

QString PersonInfoLibrary::GetValue(const QString& key) {
    const char16_t* value = nullptr;
    // The plugin keeps the value; it is copied into a QString before returning, and a null value
    // gives an empty string.
    api_->getValue(instance_, reinterpret_cast<const char16_t*>(key.utf16()), &value);
    // As it stands: fromUtf16 would take a leading U+FEFF or U+FFFE for a
    // byte order mark, dropping it or swapping the bytes of the whole value.
    return value ? QStringView(value).toString() : QString();
}

} // namespace pelvor
