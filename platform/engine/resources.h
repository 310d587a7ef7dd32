// Assets registered by path ("Vehicles/Jeep", "Card/3", "Frame/2", "UIThemeConfig").
//
// LoadAll<T>(folder) returns the assets of type T directly inside folder in one fixed order:
// by name, comparing runs of digits as numbers ("Card2" before "Card10"), otherwise byte by byte.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace pelangi {

// True when a sorts before b in natural order.
bool NaturalLess(std::string_view a, std::string_view b);

class Resources {
 public:
  template <class T>
  static void Register(const std::string& path, std::shared_ptr<T> asset) {
    RegisterRaw(path, typeid(T), std::static_pointer_cast<void>(std::move(asset)));
  }
  template <class T>
  static std::shared_ptr<T> Load(const std::string& path) {
    return std::static_pointer_cast<T>(LoadRaw(path, typeid(T)));
  }
  template <class T>
  static std::vector<std::shared_ptr<T>> LoadAll(const std::string& folder) {
    std::vector<std::shared_ptr<T>> out;
    for (auto& p : LoadAllRaw(folder, typeid(T))) out.push_back(std::static_pointer_cast<T>(p));
    return out;
  }
  template <class T>
  static std::vector<std::string> List(const std::string& folder) {
    return ListRaw(folder, typeid(T));
  }
  static void Unregister(const std::string& path);
  static void Clear();

 private:
  static void RegisterRaw(const std::string& path, std::type_index type, std::shared_ptr<void> a);
  static std::shared_ptr<void> LoadRaw(const std::string& path, std::type_index type);
  static std::vector<std::shared_ptr<void>> LoadAllRaw(const std::string& folder,
                                                       std::type_index type);
  static std::vector<std::string> ListRaw(const std::string& folder, std::type_index type);
};

}  // namespace pelangi
