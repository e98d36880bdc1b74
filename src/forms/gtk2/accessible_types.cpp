// GTK 2: accessible objects come from the module's factories (see
// forms/accessible_types.h).
#include "forms/accessible_types.h"

namespace forms {

namespace {

// A factory that makes objects of one type, named when it is registered.
GType factoryProduct = G_TYPE_INVALID;

struct FormsAccessibleFactory {
  AtkObjectFactory parent;
};
struct FormsAccessibleFactoryClass {
  AtkObjectFactoryClass parent_class;
};

G_DEFINE_TYPE(FormsAccessibleFactory, forms_accessible_factory, ATK_TYPE_OBJECT_FACTORY)

AtkObject* factoryCreateAccessible(GObject* object) {
  AtkObject* accessible = ATK_OBJECT(g_object_new(factoryProduct, nullptr));
  atk_object_initialize(accessible, object);
  return accessible;
}

GType factoryGetAccessibleType() { return factoryProduct; }

void forms_accessible_factory_class_init(FormsAccessibleFactoryClass* klass) {
  auto* factory = ATK_OBJECT_FACTORY_CLASS(klass);
  factory->create_accessible = factoryCreateAccessible;
  factory->get_accessible_type = factoryGetAccessibleType;
}

void forms_accessible_factory_init(FormsAccessibleFactory*) {}

}  // namespace

bool accessibilityOn() {
  AtkObjectFactory* factory = atk_registry_get_factory(atk_get_default_registry(), GTK_TYPE_WIDGET);
  return factory && !ATK_IS_NO_OP_OBJECT_FACTORY(factory);
}

GType widgetAccessibleType() {
  // Until a module gives widgets their accessible type there is nothing to
  // derive from; the module may be loaded later, when a desktop turns
  // accessibility on.
  AtkObjectFactory* factory = atk_registry_get_factory(atk_get_default_registry(), GTK_TYPE_WIDGET);
  const GType type = factory ? atk_object_factory_get_accessible_type(factory) : G_TYPE_INVALID;
  return type != G_TYPE_INVALID && g_type_is_a(type, GTK_TYPE_ACCESSIBLE) ? type : G_TYPE_INVALID;
}

void useAccessibleType(GType widgetType, GType accessibleType) {
  // One factory type serves the one widget type of ours that has an
  // accessible type of its own.
  g_return_if_fail(factoryProduct == G_TYPE_INVALID || factoryProduct == accessibleType);
  factoryProduct = accessibleType;
  atk_registry_set_factory_type(atk_get_default_registry(), widgetType, forms_accessible_factory_get_type());
}

}  // namespace forms
