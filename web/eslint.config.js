// Lint rules of the web application, run by scripts/test-web. Beyond the TypeScript and hook rules, they hold the
// safety rules of the views: user text reaches the page only as text (no HTML sink, no style attribute written
// from code), nothing is stored or fetched, there is no dynamic import (the build is one script) and no polling
// timer (only one-shot timers).
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";

const HTML_SINK = "User text is rendered as text: no HTML sinks.";
const NO_STORAGE = "Nothing is stored in the page: every setting lives in the native store.";
const NO_NETWORK = "The page talks to the native side only through the command bridge.";
const NO_POLLING = "Only one-shot timers: what changes arrives as an event.";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    // Node scripts of the build and the browser tests; page functions they hand to the browser see its globals.
    files: ["**/*.{js,mjs}"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ["**/*.{ts,tsx}"],
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      // The app is not built with the React Compiler; this only reports that it would skip a component.
      "react-hooks/incompatible-library": "off",
      "no-restricted-properties": [
        "error",
        { property: "innerHTML", message: HTML_SINK },
        { property: "outerHTML", message: HTML_SINK },
        { property: "insertAdjacentHTML", message: HTML_SINK },
        { property: "createContextualFragment", message: HTML_SINK },
        { object: "document", property: "write", message: HTML_SINK },
        { object: "document", property: "writeln", message: HTML_SINK },
        { object: "document", property: "cookie", message: NO_STORAGE },
        { object: "window", property: "localStorage", message: NO_STORAGE },
        { object: "window", property: "sessionStorage", message: NO_STORAGE },
        { object: "window", property: "indexedDB", message: NO_STORAGE },
        { object: "window", property: "fetch", message: NO_NETWORK },
        { object: "window", property: "setInterval", message: NO_POLLING },
      ],
      "no-restricted-globals": [
        "error",
        { name: "localStorage", message: NO_STORAGE },
        { name: "sessionStorage", message: NO_STORAGE },
        { name: "indexedDB", message: NO_STORAGE },
        { name: "fetch", message: NO_NETWORK },
        { name: "XMLHttpRequest", message: NO_NETWORK },
        { name: "WebSocket", message: NO_NETWORK },
        { name: "EventSource", message: NO_NETWORK },
        { name: "setInterval", message: NO_POLLING },
      ],
      "no-restricted-syntax": [
        "error",
        { selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']", message: HTML_SINK },
        {
          selector: "CallExpression[callee.property.name='setAttribute'][arguments.0.value=/^style$/i]",
          message: "Styles are set through the style property (the CSSOM), which the content-security policy allows.",
        },
        { selector: "ImportExpression", message: "The build is one script: no dynamic import." },
      ],
    },
  },
  {
    // Tests and the build tooling run in Node, where reading files is the point.
    files: ["**/*.test.{ts,tsx}", "src/test/**", "tests/**", "*.config.{js,ts}"],
    rules: { "no-restricted-globals": "off", "no-restricted-properties": "off", "no-restricted-syntax": "off" },
  },
);
