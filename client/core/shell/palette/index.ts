export { CommandPalette, PALETTE_BUTTON_LABEL } from './CommandPalette';
export { provideOrderLookup, type FindOrderByNumber } from './orderLookup';
