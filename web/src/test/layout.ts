// jsdom lays nothing out: every box is 0 px tall, so a windowed list would see no room and draw no row. This
// gives the scroll boxes of windowed lists a viewport and their items a row height, as a window would.
export const testLayout = { viewport: 800, item: 41 };

const SCROLL_BOX = ".windowed-list.own, [data-scroll-frame]";

function install(): void {
  const proto = HTMLElement.prototype;
  const clientHeight = Object.getOwnPropertyDescriptor(Element.prototype, "clientHeight");
  const offsetHeight = Object.getOwnPropertyDescriptor(proto, "offsetHeight");
  Object.defineProperty(proto, "clientHeight", {
    configurable: true,
    get(this: HTMLElement) {
      if (this.matches(SCROLL_BOX)) return testLayout.viewport;
      return clientHeight?.get?.call(this) ?? 0;
    },
  });
  Object.defineProperty(proto, "offsetHeight", {
    configurable: true,
    get(this: HTMLElement) {
      if (this.classList.contains("windowed-item")) return testLayout.item;
      return offsetHeight?.get?.call(this) ?? 0;
    },
  });
}

install();
