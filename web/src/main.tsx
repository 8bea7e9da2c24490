import { createRoot } from "react-dom/client";
import { App } from "./App";
import "./styles.css";

const search = window.location.search;
const root = document.getElementById("root");
if (root) createRoot(root).render(<App search={search} />);
