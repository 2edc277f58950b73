#ifndef PELVOR_PERSONINFO_PLUGIN_H
#define PELVOR_PERSONINFO_PLUGIN_H
/*
 * The population register plugin interface.
 *
 * The program reads residents from the municipality's population register
 * ("ЛБД") through a shared library loaded at run time. A municipality wraps
 * its own register in such a library; the program ships a substitute that
 * reads residents from a file (libpelvor-residents.so).
 *
 * Finding the library
 *   The program's configuration file (pelvor.conf, section
 *   [PopulationRegister]) may name it with the key `Plugin`:
 *     - a value holding a '/' is a path to the library file;
 *     - any other value is a file name, looked up first in the program's own
 *       folder and then on the system's library path (as dlopen does).
 *   Without `Plugin` the name is "libpelvor-personinfo.so".
 *   Every other key of that section is handed to the plugin as an option.
 *
 * Life of a connection (all calls come from one thread)
 *   1. PersonInfo_Version() must return PERSONINFO_INTERFACE_VERSION.
 *   2. PersonInfo_Create() makes an unconnected instance.
 *   3. PersonInfo_SetOption() once for each option of the configuration.
 *   4. PersonInfo_Start() connects to the register; 0 means connected.
 *      On any other result PersonInfo_ErrorText() says why, the program
 *      works without the register and destroys the instance.
 *   5. Any number of lookups: PersonInfo_FindPerson(), then
 *      PersonInfo_GetValue() for the fields of the person found.
 *   6. PersonInfo_Destroy() releases the instance; the library is unloaded
 *      after it.
 *   No entry point may let a C++ exception or a signal escape.
 *
 * Texts
 *   The personal number, the field keys and the field values are UTF-16,
 *   terminated by a zero code unit. Option keys and values and the error
 *   text are UTF-8, zero-terminated.
 *
 * Field keys (sent exactly as written; the program asks for each of them, in
 * this order, after every successful PersonInfo_FindPerson):
 *   FirstName MiddleName LastName
 *   PAddrDistrict PAddrMunicipality PAddrPopulatedPlace PAddrStreet
 *   PAddrNumber PAddrEntrance PAddrFloor PAddrAppartment PAddrDate
 *   CAddrDistrict CAddrMunicipality CAddrPopulatedPlace CAddrStreet
 *   CAddrNumber CAddrEntrance CAddrFloor CAddrAppartment CAddrDate
 *   Sitizenship Sitizenship2
 *   IdDocNumber IdDocDate IdDocRPU IdDocRDVR IdDocPopulatedPlace
 *   BAddrPopulatedPlace
 * PAddr* is the permanent address, CAddr* the current address, *Date the
 * date of address registration, IdDoc* the identity card (number, date of
 * issue, police office, regional police directorate, place of issue),
 * BAddrPopulatedPlace the place of birth. Dates are eight digits "YYYYMMDD";
 * an unknown value is the empty text.
 */
#ifdef __cplusplus
#include <cstddef>
#else
#include <stddef.h>
#include <uchar.h>
#endif

#define PERSONINFO_INTERFACE_VERSION 1

#if defined(_WIN32)
#define PERSONINFO_EXPORT __declspec(dllexport)
#else
#define PERSONINFO_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One connection to the register, owned by the plugin. */
typedef struct PersonInfo PersonInfo;

/* The interface version the library implements. */
PERSONINFO_EXPORT int PersonInfo_Version(void);

/* A new instance, not yet connected; NULL when none can be made. */
PERSONINFO_EXPORT PersonInfo* PersonInfo_Create(void);

/* One option from the configuration, before PersonInfo_Start. 0 when
 * accepted; an unknown key may be ignored (0) or refused (non-zero, with an
 * error text). */
PERSONINFO_EXPORT int PersonInfo_SetOption(PersonInfo* self, const char* key, const char* value);

/* Connects to the register. 0 when connected; otherwise the instance stays
 * unusable and PersonInfo_ErrorText tells why. */
PERSONINFO_EXPORT int PersonInfo_Start(PersonInfo* self);

/* The reason of the last failure, "" when there was none. The text stays
 * valid until the next call on the instance. */
PERSONINFO_EXPORT const char* PersonInfo_ErrorText(PersonInfo* self);

/* Looks a person up by personal number. 0 when the person was found and has
 * become the current person; any other result means not found, and the
 * current person is then unspecified. */
PERSONINFO_EXPORT int PersonInfo_FindPerson(PersonInfo* self, const char16_t* personalNumber);

/* The value of the field `key` of the current person. Sets *value to a
 * zero-terminated UTF-16 text owned by the plugin and valid until the next
 * call on the instance (NULL reads as empty). Returns 0, or non-zero for an
 * unknown key or when there is no current person; the program ignores the
 * result and takes the value. */
PERSONINFO_EXPORT int PersonInfo_GetValue(PersonInfo* self, const char16_t* key, const char16_t** value);

/* Releases the instance (NULL is allowed). */
PERSONINFO_EXPORT void PersonInfo_Destroy(PersonInfo* self);

#ifdef __cplusplus
} /* extern "C" */

#include <array>
#include <string_view>

namespace pelvor {

// The register's field keys, in the order the program reads them.
inline constexpr std::array<std::string_view, 29> kPersonInfoKeys = {
    "FirstName",         "MiddleName",          "LastName",
    "PAddrDistrict",     "PAddrMunicipality",   "PAddrPopulatedPlace",
    "PAddrStreet",       "PAddrNumber",         "PAddrEntrance",
    "PAddrFloor",        "PAddrAppartment",     "PAddrDate",
    "CAddrDistrict",     "CAddrMunicipality",   "CAddrPopulatedPlace",
    "CAddrStreet",       "CAddrNumber",         "CAddrEntrance",
    "CAddrFloor",        "CAddrAppartment",     "CAddrDate",
    "Sitizenship",       "Sitizenship2",        "IdDocNumber",
    "IdDocDate",         "IdDocRPU",            "IdDocRDVR",
    "IdDocPopulatedPlace", "BAddrPopulatedPlace",
};

} // namespace pelvor
#endif

#endif /* PELVOR_PERSONINFO_PLUGIN_H */
