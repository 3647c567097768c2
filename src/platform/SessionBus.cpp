/*
 * Publishes one object on the session D-Bus and dispatches incoming calls to the BusInterface
 * entries it was given. start connects, parses the introspection XML, registers each listed
 * interface found in it at one path, and then asks for a well-known name. Static GDBus callbacks
 * recover the service from their user data and route by interface name to that entry's call, get
 * or set function. Losing the name leads to one try at the fallback name. stop undoes all of this
 * and clears the ownership state, and the destructor calls it.
 */
#include "platform/SessionBus.h"

namespace tav {

namespace {

// All null here; start copies the table and fills in the three callbacks.
const GDBusInterfaceVTable kVTable = {
    nullptr, nullptr, nullptr, {nullptr},
};

}  // namespace

BusService::~BusService() { stop(); }

bool BusService::start(const std::string& name, const std::string& fallbackName, const std::string& path,
                       const std::string& xml, std::vector<BusInterface> interfaces) {
    // A second start first releases the name and registrations of the previous one.
    stop();
    GError* error = nullptr;
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection_) {
        g_clear_error(&error);
        return false;
    }
    node_ = g_dbus_node_info_new_for_xml(xml.c_str(), &error);
    if (!node_) {
        g_clear_error(&error);
        // Releases the connection obtained above.
        stop();
        return false;
    }
    // Stored before registration so that find() sees them once calls arrive. Because this is
    // passed as user data, the object must stay at one address until stop.
    interfaces_ = std::move(interfaces);
    path_ = path;
    fallbackName_ = fallbackName;
    GDBusInterfaceVTable vtable = kVTable;
    vtable.method_call = &BusService::onMethodCall;
    vtable.get_property = &BusService::onGetProperty;
    vtable.set_property = &BusService::onSetProperty;
    for (const BusInterface& iface : interfaces_) {
        GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node_, iface.name.c_str());
        // Interfaces absent from the XML are skipped, and a failed registration is passed over.
        if (!info) continue;
        const guint id = g_dbus_connection_register_object(connection_, path.c_str(), info, &vtable, this, nullptr, &error);
        if (id) registrations_.push_back(id);
        g_clear_error(&error);
    }
    // Name ownership is asynchronous: start returns true before the name is known, and owned_ is
    // set later by the callbacks. DO_NOT_QUEUE makes a taken name report a loss rather than wait
    // in line.
    ownerId_ = g_bus_own_name_on_connection(connection_, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                            &BusService::onNameAcquired, &BusService::onNameLost, this, nullptr);
    return true;
}

void BusService::stop() {
    // The name is given up before the objects behind it are unregistered.
    if (ownerId_) g_bus_unown_name(ownerId_);
    ownerId_ = 0;
    for (guint id : registrations_) g_dbus_connection_unregister_object(connection_, id);
    registrations_.clear();
    if (node_) g_dbus_node_info_unref(node_);
    node_ = nullptr;
    if (connection_) {
        // Flushed so that replies and signals still queued are sent before this reference to the
        // connection is dropped.
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    connection_ = nullptr;
    owned_ = false;
    // Reset so that a later start may try the fallback name again.
    triedFallback_ = false;
    ownedName_.clear();
}

// Returns a pointer into interfaces_, valid until the next start replaces them.
const BusInterface* BusService::find(const gchar* interface) const {
    for (const BusInterface& i : interfaces_)
        if (i.name == interface) return &i;
    return nullptr;
}

void BusService::onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                              const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                              gpointer self) {
    const BusInterface* iface = static_cast<BusService*>(self)->find(interface);
    std::string error, message;
    GVariant* reply = nullptr;
    if (iface && iface->call) reply = iface->call(method, parameters, &error, &message);
    else error = "org.freedesktop.DBus.Error.UnknownMethod";
    if (!error.empty()) {
        // On error the reply is discarded; sinking it and then unreferencing it frees it whether
        // or not it was floating.
        if (reply) g_variant_unref(g_variant_ref_sink(reply));
        g_dbus_method_invocation_return_dbus_error(invocation, error.c_str(), message.c_str());
        return;
    }
    // A null reply from call is sent as an empty reply.
    g_dbus_method_invocation_return_value(invocation, reply);
}

GVariant* BusService::onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                    const gchar* property, GError** error, gpointer self) {
    const BusInterface* iface = static_cast<BusService*>(self)->find(interface);
    GVariant* value = iface && iface->get ? iface->get(property) : nullptr;
    // A getter that returns null is reported as an unknown property.
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    return value;
}

gboolean BusService::onSetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                   const gchar* property, GVariant* value, GError** error, gpointer self) {
    const BusInterface* iface = static_cast<BusService*>(self)->find(interface);
    // A setter that returns false becomes an InvalidArgs error.
    if (iface && iface->set && iface->set(property, value)) return TRUE;
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "Cannot set %s", property);
    return FALSE;
}

void BusService::onNameAcquired(GDBusConnection*, const gchar* name, gpointer self) {
    auto* s = static_cast<BusService*>(self);
    s->owned_ = true;
    s->ownedName_ = name;
}

void BusService::onNameLost(GDBusConnection*, const gchar*, gpointer self) {
    auto* s = static_cast<BusService*>(self);
    s->owned_ = false;
    s->ownedName_.clear();
    // Another copy of the program has the name: ask for our own.
    if (!s->triedFallback_ && !s->fallbackName_.empty() && s->connection_) {
        s->triedFallback_ = true;
        // The old ownership request is released before the fallback name is requested.
        g_bus_unown_name(s->ownerId_);
        s->ownerId_ = g_bus_own_name_on_connection(s->connection_, s->fallbackName_.c_str(),
                                                   G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, &BusService::onNameAcquired,
                                                   &BusService::onNameLost, s, nullptr);
    }
}

void BusService::emitPropertiesChanged(const std::string& interface,
                                       std::vector<std::pair<std::string, GVariant*>> changed) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (auto& [name, value] : changed) g_variant_builder_add(&builder, "{sv}", name.c_str(), value);
    // Changed values travel in the a{sv}; the as list of invalidated names is given as nullptr, so
    // no name is listed there.
    GVariant* params = g_variant_new("(sa{sv}as)", interface.c_str(), &builder, nullptr);
    emitSignal("org.freedesktop.DBus.Properties", "PropertiesChanged", params);
}

void BusService::emitSignal(const std::string& interface, const std::string& signal, GVariant* parameters) {
    if (!connection_) {
        // Without a connection nothing is sent, so the caller's value is sunk and released here.
        if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
        return;
    }
    // A null destination broadcasts the signal to every listener.
    g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), interface.c_str(), signal.c_str(), parameters,
                                  nullptr);
}

bool SessionBusNameHasOwner(const std::string& name) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    // Times out after one second; a missing bus, an error or a timeout all answer false.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    bool owned = false;
    if (reply) {
        gboolean b = FALSE;
        g_variant_get(reply, "(b)", &b);
        owned = b;
        g_variant_unref(reply);
    }
    // Drops this function's reference to the shared session bus connection.
    g_object_unref(bus);
    return owned;
}

}  // namespace tav
