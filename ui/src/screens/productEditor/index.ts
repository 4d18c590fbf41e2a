// The product editor's parts for the screens that use them: the prices a
// document line may take from a product.
export { listPriceOffers, type PriceOffer } from './productEditorCommands';
