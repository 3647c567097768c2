#pragma once
// A small adapter over GDBus for publishing one object on the session bus:
// a well-known name, interfaces described by introspection XML and served by
// callbacks, PropertiesChanged and other signals. Everything runs from the
// GLib main loop (the toolkit's loop), on the UI thread.
#include <gio/gio.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tav {

struct BusInterface {
    std::string name;
    // Returns the reply (a tuple, floating or not; nullptr = empty reply) or
    // sets *error to a D-Bus error name with *message.
    std::function<GVariant*(const std::string& method, GVariant* parameters, std::string* error,
                            std::string* message)>
        call;
    // nullptr when there is no such property.
    std::function<GVariant*(const std::string& property)> get;
    // False refuses the value.
    std::function<bool(const std::string& property, GVariant* value)> set;
};

class BusService {
public:
    BusService() = default;
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    // Connects to the session bus, exports the interfaces at path and asks
    // for name; when the name is taken, fallbackName (if any) is asked for.
    // False when there is no session bus or the XML does not parse.
    bool start(const std::string& name, const std::string& fallbackName, const std::string& path,
               const std::string& introspectionXml, std::vector<BusInterface> interfaces);
    void stop();

    // True once the bus has granted one of the names.
    bool ownsName() const { return owned_; }
    const std::string& ownedName() const { return ownedName_; }

    // PropertiesChanged of interface with these new values (borrowed: the
    // caller keeps its references).
    void emitPropertiesChanged(const std::string& interface, std::vector<std::pair<std::string, GVariant*>> changed);
    // Any other signal of our object (parameters consumed).
    void emitSignal(const std::string& interface, const std::string& signal, GVariant* parameters);

private:
    static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                             GDBusMethodInvocation*, gpointer);
    static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GError**, gpointer);
    static gboolean onSetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                  GVariant*, GError**, gpointer);
    static void onNameAcquired(GDBusConnection*, const gchar*, gpointer);
    static void onNameLost(GDBusConnection*, const gchar*, gpointer);
    const BusInterface* find(const gchar* interface) const;

    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    std::vector<BusInterface> interfaces_;
    std::vector<guint> registrations_;
    guint ownerId_ = 0;
    std::string path_, fallbackName_, ownedName_;
    bool owned_ = false;
    bool triedFallback_ = false;
};

// Whether someone owns name on the session bus (false without a bus).
bool SessionBusNameHasOwner(const std::string& name);

}  // namespace tav
