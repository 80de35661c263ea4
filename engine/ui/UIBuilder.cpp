// The XML UI builder: node-type table, parsed-file cache and the build order.
// The table is restored and its lock released by scope guards, so a load
// that fails part-way leaves no screen's extra types behind; an include
// stack per thread turns an "XMLChild" cycle into a clear stop instead of
// endless recursion.
#include "engine/ui/UIBuilder.h"

#include "engine/core/Log.h"
#include "engine/core/XMLFile.h"
#include "engine/core/XMLNode.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/UILayout.h"

#include <mutex>
#include <vector>

namespace VQ {

namespace {

std::recursive_mutex& typeTableMutex()
{
    static std::recursive_mutex m;
    return m;
}

UINodeTypes& typeTable()
{
    static UINodeTypes table; // guarded by typeTableMutex
    return table;
}

std::mutex& cacheMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, std::shared_ptr<XMLNode>>& fileCache()
{
    static std::map<std::string, std::shared_ptr<XMLNode>> cache; // guarded by cacheMutex
    return cache;
}

// The files being built on this thread, outermost first.
thread_local std::vector<std::string> includeStack;

// Pops the include stack however the build ends.
struct IncludeGuard {
    explicit IncludeGuard(const std::string& path)
    {
        for (const std::string& open : includeStack) {
            if (open == path) {
                // The names come from the layouts: quoted as file content is.
                std::string cycle;
                for (const std::string& p : includeStack)
                    cycle += logExcerpt(p) + " -> ";
                cycle += logExcerpt(path);
                fatalError("loadUIFromXML: XMLChild include cycle: %s", cycle.c_str());
            }
        }
        includeStack.push_back(path);
    }
    ~IncludeGuard() { includeStack.pop_back(); }
    IncludeGuard(const IncludeGuard&) = delete;
    IncludeGuard& operator=(const IncludeGuard&) = delete;
};

// Puts back the table saved before the extra types went in.
struct TableRestore {
    bool active = false;
    UINodeTypes saved;
    ~TableRestore()
    {
        if (active)
            typeTable() = std::move(saved);
    }
};

std::shared_ptr<XMLNode> cachedNode(const std::string& path)
{
    std::lock_guard lock(cacheMutex());
    auto found = fileCache().find(path);
    if (found == fileCache().end()) {
        std::shared_ptr<XMLNode> outer = XMLFile::load(path);
        if (!outer)
            fatalError("XML file %s has no root.", path.c_str());
        found = fileCache().emplace(path, std::move(outer)).first;
    }
    return found->second;
}

} // namespace

void cacheUIFile(const std::string& path) { (void)cachedNode(path); }

std::shared_ptr<UIElement> loadUIFromXML(
    const std::string& path, std::shared_ptr<UIElement> root, UINodeTypes extraNodeTypes)
{
    std::shared_ptr<UIElement> result = root;
    if (root)
        root->removeAllChildren(true);
    std::lock_guard tableLock(typeTableMutex());
    TableRestore restore;
    if (!extraNodeTypes.empty()) {
        restore.saved = typeTable();
        restore.active = true;
        for (auto& [name, factory] : extraNodeTypes)
            typeTable().emplace(name, std::move(factory));
    }
    IncludeGuard include(path);
    std::shared_ptr<XMLNode> outer = cachedNode(path);
    return buildUINodeTree(*outer, std::move(root));
}

std::shared_ptr<UIElement> buildUINodeTree(const XMLNode& outer, std::shared_ptr<UIElement> root)
{
    if (outer.children.empty())
        return nullptr;
    const XMLNode& n = *outer.children.front();
    if (!root)
        root = createUIElement(n);
    configureUINode(root, n);
    return root;
}

void registerUINodeType(const std::string& name, UINodeFactory factory)
{
    std::lock_guard lock(typeTableMutex());
    typeTable()[name] = std::move(factory);
}

bool hasUINodeType(const std::string& name)
{
    std::lock_guard lock(typeTableMutex());
    return typeTable().count(name) != 0;
}

std::shared_ptr<UIElement> createUIElement(const XMLNode& node)
{
    UINodeFactory factory;
    {
        std::lock_guard lock(typeTableMutex());
        auto found = typeTable().find(node.name);
        if (found == typeTable().end())
            fatalError("Unknown XML UI node type: %s", logExcerpt(node.name).c_str());
        factory = found->second;
    }
    return factory();
}

void configureUINode(const std::shared_ptr<UIElement>& element, const XMLNode& node)
{
    element->configure(node);
    buildUINode(node, element);
}

void buildUINode(const XMLNode& node, const std::shared_ptr<UIElement>& element)
{
    std::vector<const XMLNode*> rules;
    for (const auto& c : node.children) {
        if (c->name == "Shape" || c->name == "Frame")
            continue;
        if (c->name == "UILayout") {
            rules.push_back(c.get());
        } else if (c->name == "XMLChild") {
            std::shared_ptr<UIElement> included = loadUIFromXML(c->getStringAttribute("FILE"));
            if (!included) {
                logMessage(LogProblem, "XMLChild: %s builds no element; nothing included.",
                    logExcerpt(c->getStringAttribute("FILE")).c_str());
                continue;
            }
            const std::string includedTag = c->getStringAttribute("TAG");
            if (!includedTag.empty())
                included->setTag(includedTag);
            if (!c->children.empty())
                buildUINode(*c, included);
            element->addChild(included);
        } else {
            std::shared_ptr<UIElement> e = createUIElement(*c);
            configureUINode(e, *c);
            element->addChild(e);
        }
    }
    element->applyZOrder();
    if (element->getTag().empty())
        element->setTag("___" + std::to_string(element->getTagNumber()));
    if (!rules.empty()) {
        {
            // The file's rules replace the list; the neighbour tags gathered
            // from the replaced rules stay.
            ElementLock lock(*element);
            element->layouts.clear();
        }
        for (const XMLNode* r : rules) {
            auto rule = std::make_shared<UILayout>(element.get());
            rule->configure(*r);
            element->addLayout(rule);
        }
    }
    element->updateLayoutOrder();
    element->onLoaded();
}

} // namespace VQ
